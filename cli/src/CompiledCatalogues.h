// The catalogues of po/ built into the program (Windows, where there is no gettext); the file
// that defines them is made at build time (cmake/EmbedCatalogues.cmake).
#pragma once

#include <cstddef>

struct CompiledCatalogue {
  const char* language;  // "ru"
  const unsigned char* mo;
  std::size_t size;
};

extern const CompiledCatalogue kCompiledCatalogues[];
extern const std::size_t kCompiledCatalogueCount;
