// Where the compiled resources come from: the standalone .res files of the two Windows cross
// builds (build/win-i686, build/win-x86_64) and the Velbo7TInfo.exe that each links.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Resources.h"

namespace restest {

struct ResourceSource {
  std::string label;     // "i686 .res", "x86_64 Velbo7TInfo.exe", ...
  std::string buildDir;  // the cross build's directory
  bool program = false;  // read from the linked program instead of the .res file
};

std::vector<ResourceSource> resourceSources();

// Names the source in test output.
void PrintTo(const ResourceSource& source, std::ostream* os);

struct LoadedResources {
  std::vector<ResourceEntry> entries;
  std::string path;
};

// Throws when there is no such build, the build lacks the file, or the file is malformed.
LoadedResources loadResources(const ResourceSource& source);

// The source tree, for the committed .ico file.
std::string sourceDir();

}  // namespace restest
