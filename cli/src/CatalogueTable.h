// The catalogues of po/ as a plain table, made at build time from each po/LANG.po
// (cmake/CatalogueTable.cmake): the Windows programs, which have no gettext, say their sentences
// from it. Its strings are UTF-8; a language's plural rule is the C expression its catalogue's
// header states, compiled in. Adding a language is adding its .po file.
#pragma once

#include <cstddef>
#include <string>

struct CatalogueEntry {
  const char* english;   // a plural entry's singular
  const char* plural;    // its English plural; nullptr for a sentence without forms
  const char* forms[6];  // the translation's forms, as many as the language has; nullptr after
};

struct CatalogueLanguage {
  const char* language;     // "ru", as the file's name says
  const char* pluralForms;  // the header's rule: "nplurals=3; plural=(...);"
  std::size_t (*pluralIndex)(unsigned long n);
  const CatalogueEntry* entries;
  std::size_t count;
};

extern const CatalogueLanguage kCatalogueLanguages[];
extern const std::size_t kCatalogueLanguageCount;

// The table of `language` ("ru"); nullptr for a language without one.
const CatalogueLanguage* CatalogueOf(const std::string& language);
// The form the count n takes in `language`; English's rule for a language without a table.
std::size_t PluralIndex(const std::string& language, unsigned long n);
