// The catalogues as the Windows builds carry them (CatalogueTable.h, a table made from po/), held
// to what the system's gettext makes of the .mo files msgfmt compiled from the same po/, and the
// plural rules they apply in place of gettext's: the ones the catalogues' headers state.
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "CatalogueTable.h"
#include "Messages.h"

namespace {

const std::string kCatalogueDir = VELBO_CATALOGUE_DIR;
constexpr char kDomain[] = "velbo7t-check";

std::string CatalogueFile(const std::string& language) {
  return kCatalogueDir + "/" + language + "/LC_MESSAGES/velbo7t-check.mo";
}

std::multiset<std::string> Places(const std::string& text) {
  static const std::regex place(R"(\{[1-9]\})");
  std::multiset<std::string> places;
  for (std::sregex_iterator it(text.begin(), text.end(), place), end; it != end; ++it)
    places.insert(it->str());
  return places;
}

std::size_t FormCount(const CatalogueEntry& entry) {
  std::size_t n = 0;
  while (n < sizeof entry.forms / sizeof entry.forms[0] && entry.forms[n] != nullptr) ++n;
  return n;
}

// The count of strings in a .mo file (its header's among them): the word at offset 8.
std::uint32_t MoStrings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> mo{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
  if (mo.size() < 12) return 0;
  return std::uint32_t{mo[8]} | std::uint32_t{mo[9]} << 8 | std::uint32_t{mo[10]} << 16 |
         std::uint32_t{mo[11]} << 24;
}

// Every language built: each sentence's translation fills the places the sentence has, every
// form given (as many as the header's nplurals for a sentence with forms).
TEST(Catalogue, EveryLanguageHasEveryFormWithTheSentencesPlaces) {
  std::size_t languages = 0;
  for (const auto& dir : std::filesystem::directory_iterator(kCatalogueDir)) {
    const std::string language = dir.path().filename().string();
    SCOPED_TRACE(language);
    ++languages;
    const CatalogueLanguage* table = CatalogueOf(language);
    ASSERT_NE(table, nullptr) << "a .mo without a table";
    std::smatch nplurals;
    const std::string rule = table->pluralForms;
    ASSERT_TRUE(std::regex_search(rule, nplurals, std::regex("nplurals=([0-9]+)"))) << rule;
    for (std::size_t i = 0; i < table->count; ++i) {
      const CatalogueEntry& entry = table->entries[i];
      EXPECT_EQ(FormCount(entry), entry.plural ? std::stoul(nplurals[1]) : 1u) << entry.english;
      for (std::size_t f = 0; f < FormCount(entry); ++f) {
        const std::string form = entry.forms[f];
        EXPECT_FALSE(form.empty()) << entry.english;
        const std::multiset<std::string> want = Places(entry.english), got = Places(form);
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                  std::set<std::string>(want.begin(), want.end()))
            << entry.english << " -> " << form;
      }
    }
  }
  EXPECT_EQ(languages, kCatalogueLanguageCount) << kCatalogueDir;
  // Russian's plural entries have its three forms.
  const CatalogueLanguage* russian = CatalogueOf("ru");
  ASSERT_NE(russian, nullptr);
  bool progress = false;
  for (std::size_t i = 0; i < russian->count; ++i)
    if (std::string(russian->entries[i].english) == "checking {1} port, {2} done")
      progress = FormCount(russian->entries[i]) == 3;
  EXPECT_TRUE(progress);
}

// The table says what the system's gettext says from the .mo file of the same .po: every entry
// (none more, none less), every form under the table's plural rule for a run of counts. The
// Russian locale is the system's.
TEST(Catalogue, TheTableSaysWhatGettextSaysFromTheCompiledCatalogue) {
  const CatalogueLanguage* russian = CatalogueOf("ru");
  ASSERT_NE(russian, nullptr);
  EXPECT_EQ(MoStrings(CatalogueFile("ru")), russian->count + 1) << "entries besides the header";
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "no ru_RU.UTF-8 locale";
  bindtextdomain(kDomain, kCatalogueDir.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  for (std::size_t i = 0; i < russian->count; ++i) {
    const CatalogueEntry& entry = russian->entries[i];
    if (entry.plural == nullptr) {
      EXPECT_STREQ(dgettext(kDomain, entry.english), entry.forms[0]);
      continue;
    }
    for (const unsigned long n :
         {0ul, 1ul, 2ul, 4ul, 5ul, 11ul, 12ul, 21ul, 22ul, 25ul, 101ul, 111ul, 1002ul}) {
      EXPECT_STREQ(dngettext(kDomain, entry.english, entry.plural, n),
                   entry.forms[russian->pluralIndex(n)])
          << entry.english << " " << n;
    }
  }
  std::setlocale(LC_ALL, before.c_str());
}

struct PluralCase {
  const char* language;
  unsigned long n;
  std::size_t form;
};

TEST(Catalogue, PluralRules) {
  const PluralCase cases[] = {
      {"ru", 0, 2},   {"ru", 1, 0},   {"ru", 2, 1},    {"ru", 4, 1},  {"ru", 5, 2},  {"ru", 11, 2},
      {"ru", 12, 2},  {"ru", 14, 2},  {"ru", 21, 0},   {"ru", 22, 1}, {"ru", 25, 2}, {"ru", 101, 0},
      {"ru", 111, 2}, {"ru", 112, 2}, {"ru", 1002, 1}, {"en", 0, 1},  {"en", 1, 0},  {"en", 2, 1},
      {"en", 21, 1},  {"xx", 1, 0},   {"xx", 5, 1}};
  for (const PluralCase& c : cases)
    EXPECT_EQ(PluralIndex(c.language, c.n), c.form) << c.language << " " << c.n;
}

TEST(Messages, FillPutsValuesWhereTheTranslationWantsThem) {
  EXPECT_EQ(Fill("{2} на {1}", {"9600", "ответ"}), "ответ на 9600");
  EXPECT_EQ(Fill("{1} и снова {1}, {{1}", {"x"}), "x и снова x, {1}");
  EXPECT_EQ(Fill("{3}", {"a"}), "");
}

// Without UseMessages (a library's tests) the sentences are the English ones.
TEST(Messages, EnglishUntilALanguageIsTaken) {
  EXPECT_STREQ(tr("no link"), "no link");
  EXPECT_STREQ(trn("checking {1} port, {2} done", "checking {1} ports, {2} done", 1),
               "checking {1} port, {2} done");
  EXPECT_STREQ(trn("checking {1} port, {2} done", "checking {1} ports, {2} done", 2),
               "checking {1} ports, {2} done");
}

}  // namespace
