// tr() from the catalogues built into the program as a table (CatalogueTable.h), in the user's UI
// language (Windows).
#include <windows.h>

#include <string>
#include <unordered_map>

#include "CatalogueTable.h"
#include "Messages.h"

namespace {

// "ru" for Russian: the ISO 639 name of the user's UI language.
std::string UserLanguage() {
  char name[16] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, name, sizeof name) <= 0) return {};
  return name;
}

// The user's language's entries by their English. Filled before any thread starts and only read
// afterwards.
class Catalogue {
 public:
  static Catalogue& Instance() {
    static Catalogue catalogue;
    return catalogue;
  }

  void Use() {
    if (loaded_) return;
    loaded_ = true;
    language_ = UserLanguage();
    if (const CatalogueLanguage* table = CatalogueOf(language_))
      for (std::size_t i = 0; i < table->count; ++i)
        entries_.emplace(table->entries[i].english, &table->entries[i]);
  }

  const char* Form(const char* english, std::size_t index) const {
    const auto found = entries_.find(english);
    if (found == entries_.end() || index >= sizeof found->second->forms / sizeof(const char*))
      return nullptr;
    return found->second->forms[index];
  }

  const std::string& Language() const { return language_; }

 private:
  bool loaded_ = false;
  std::string language_;
  std::unordered_map<std::string, const CatalogueEntry*> entries_;
};

}  // namespace

void UseMessages() { Catalogue::Instance().Use(); }

const char* tr(const char* english) {
  const char* translated = Catalogue::Instance().Form(english, 0);
  return translated != nullptr ? translated : english;
}

const char* trn(const char* singular, const char* plural, unsigned long long n) {
  const Catalogue& catalogue = Catalogue::Instance();
  const char* translated =
      catalogue.Form(singular, PluralIndex(catalogue.Language(), messages::FormCount(n)));
  if (translated != nullptr) return translated;
  return n == 1 ? singular : plural;
}
