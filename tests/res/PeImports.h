// What a linked Windows program imports, read from its import directory, and the check of those
// imports against the functions a Windows version's DLLs export.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PeImage.h"

namespace restest {

struct PeImport {
  std::string dll;       // as the image names it, e.g. "KERNEL32.dll"
  std::string function;  // the name, or "#N" for an import by ordinal N
};

std::vector<PeImport> readPeImports(const PeImage& pe);

// Per DLL (lower-case name), the functions it exports.
using ExportList = std::map<std::string, std::set<std::string>>;

// Reads a JSON object of DLL names, each with an array of function names.
ExportList readExportList(const std::string& path);

// One line per import that the list lacks: "GetTickCount64 from KERNEL32.dll". DLL names compare
// without regard to case, as Windows' loader does; function names exactly.
std::vector<std::string> importsMissingFrom(const std::vector<PeImport>& imports,
                                            const ExportList& exports);

}  // namespace restest
