/*
 * Locates the compiled resources of both cross builds and loads them through the reader that fits
 * the file: readResFile for a standalone .res, readPeResources for a linked program. The list of
 * sources sets up the parameterized tests, and loadResources later takes one of its entries and
 * returns the resources with the path they came from. The directories are macros that the build
 * must define.
 */
#include "Sources.h"

#include <filesystem>

namespace restest {

namespace fs = std::filesystem;

std::string sourceDir() { return VELBO_SOURCE_DIR; }

std::vector<ResourceSource> resourceSources() {
  return {
      {"i686_res", VELBO_WIN_I686_DIR, false},
      {"x86_64_res", VELBO_WIN_X86_64_DIR, false},
      {"i686_program", VELBO_WIN_I686_DIR, true},
      {"x86_64_program", VELBO_WIN_X86_64_DIR, true},
  };
}

void PrintTo(const ResourceSource& source, std::ostream* os) { *os << source.buildDir; }

namespace {

// An empty string means not found, and the caller turns it into an error. The search takes the
// first match, in no fixed order if several exist.
std::string findProgram(const fs::path& buildDir) {
  // Where app/ puts it, unless an output directory moves it.
  const fs::path usual = buildDir / "app" / "Velbo7TInfo.exe";
  if (fs::is_regular_file(usual)) {
    return usual.string();
  }
  for (const auto& item : fs::recursive_directory_iterator(buildDir)) {
    if (item.is_regular_file() && item.path().filename() == "Velbo7TInfo.exe") {
      return item.path().string();
    }
  }
  return {};
}

}  // namespace

LoadedResources loadResources(const ResourceSource& source) {
  LoadedResources out;
  const fs::path build(source.buildDir);
  // The cache file shows that CMake has configured this directory; a bare directory is not enough.
  if (!fs::exists(build / "CMakeCache.txt")) {
    throw FormatError("no Windows cross build in " + source.buildDir +
                      " to read: tools/build-windows.sh makes it (make test does, before these)");
  }
  if (!source.program) {
    out.path = (build / "res" / "Velbo7TInfo.res").string();
    if (!fs::exists(out.path)) {
      throw FormatError("the cross build in " + source.buildDir + " has no " + out.path);
    }
    out.entries = readResFile(readWholeFile(out.path));
    return out;
  }
  out.path = findProgram(build);
  if (out.path.empty()) {
    throw FormatError("the cross build in " + source.buildDir + " has no Velbo7TInfo.exe");
  }
  out.entries = readPeResources(readWholeFile(out.path));
  return out;
}

}  // namespace restest
