/*
 * Finds a language's table by its exact name and applies its plural rule.
 */
#include "CatalogueTable.h"

const CatalogueLanguage* CatalogueOf(const std::string& language) {
  for (std::size_t i = 0; i < kCatalogueLanguageCount; ++i)
    if (language == kCatalogueLanguages[i].language) return &kCatalogueLanguages[i];
  return nullptr;
}

std::size_t PluralIndex(const std::string& language, unsigned long n) {
  if (const CatalogueLanguage* table = CatalogueOf(language)) return table->pluralIndex(n);
  // 1 takes form 0; 0, 2 and 21 take form 1.
  return n == 1 ? 0 : 1;
}
