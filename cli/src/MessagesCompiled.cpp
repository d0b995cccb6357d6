// tr() from the catalogues built into the program, in the user's UI language (Windows).
#include <windows.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "CompiledCatalogues.h"
#include "Messages.h"
#include "MoCatalogue.h"

namespace {

// "ru" for Russian: the ISO 639 name of the user's UI language.
std::string UserLanguage() {
  char name[16] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, name, sizeof name) <= 0) return {};
  return name;
}

using Entries = std::unordered_map<std::string, std::vector<std::string>>;

// The user's catalogue, its texts in UTF-8. Filled before any thread starts and only read
// afterwards.
class Catalogue {
 public:
  static Catalogue& Instance() {
    static Catalogue catalogue;
    return catalogue;
  }

  void Use() {
    if (!loaded_) Load();
  }

  const char* Form(const char* english, std::size_t index) const {
    const auto found = utf8_.find(english);
    if (found == utf8_.end() || index >= found->second.size() || found->second[index].empty())
      return nullptr;
    return found->second[index].c_str();
  }

  const std::string& Language() const { return language_; }

 private:
  void Load() {
    loaded_ = true;
    language_ = UserLanguage();
    for (std::size_t i = 0; i < kCompiledCatalogueCount; ++i) {
      if (language_ != kCompiledCatalogues[i].language) continue;
      if (std::optional<MoCatalogue> mo =
              ReadMo(kCompiledCatalogues[i].mo, kCompiledCatalogues[i].size))
        utf8_ = std::move(mo->entries);
    }
  }

  bool loaded_ = false;
  std::string language_;
  Entries utf8_;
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
