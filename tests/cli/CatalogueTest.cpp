// The catalogues as the Windows builds read them (compiled in, MoCatalogue), and the plural rules
// they apply in place of gettext's: the ones the catalogues' headers state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "Cp1251Reference.h"
#include "Encoding.h"
#include "Messages.h"
#include "MoCatalogue.h"

namespace {

std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kCatalogueDir = VELBO_CATALOGUE_DIR;

std::string CatalogueFile(const std::string& language) {
  return kCatalogueDir + "/" + language + "/LC_MESSAGES/velbo7t-check.mo";
}

std::optional<MoCatalogue> CatalogueOf(const std::string& language) {
  const std::vector<unsigned char> mo = FileBytes(CatalogueFile(language));
  return ReadMo(mo.data(), mo.size());
}

std::multiset<std::string> Places(const std::string& text) {
  static const std::regex place(R"(\{[1-9]\})");
  std::multiset<std::string> places;
  for (std::sregex_iterator it(text.begin(), text.end(), place), end; it != end; ++it)
    places.insert(it->str());
  return places;
}

// Every language built: each sentence's translation fills the places the sentence has, every
// form given, under the plural rule the program applies for it (the one its header states).
TEST(Catalogue, EveryLanguageHasEveryFormWithTheSentencesPlaces) {
  std::size_t languages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCatalogueDir)) {
    const std::string language = entry.path().filename().string();
    SCOPED_TRACE(language);
    ++languages;
    const std::optional<MoCatalogue> catalogue = CatalogueOf(language);
    ASSERT_TRUE(catalogue) << CatalogueFile(language);
    EXPECT_EQ(catalogue->pluralForms, PluralFormsOf(language));
    for (const auto& [sentence, forms] : catalogue->entries) {
      ASSERT_FALSE(forms.empty()) << sentence;
      for (const std::string& form : forms) {
        EXPECT_FALSE(form.empty()) << sentence;
        const std::multiset<std::string> want = Places(sentence), got = Places(form);
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                  std::set<std::string>(want.begin(), want.end()))
            << sentence << " -> " << form;
      }
    }
  }
  EXPECT_GE(languages, 1u) << kCatalogueDir;
  // Russian's plural entries have its three forms.
  const std::optional<MoCatalogue> russian = CatalogueOf("ru");
  ASSERT_TRUE(russian);
  const auto progress = russian->entries.find("checking {1} port, {2} done");
  ASSERT_NE(progress, russian->entries.end());
  EXPECT_EQ(progress->second.size(), 3u);
}

TEST(Catalogue, WhatIsNoCatalogueIsRefused) {
  std::vector<unsigned char> mo = FileBytes(CatalogueFile("ru"));
  ASSERT_GT(mo.size(), 28u);
  EXPECT_FALSE(ReadMo(mo.data(), 20));                 // cut inside its header
  EXPECT_FALSE(ReadMo(mo.data(), mo.size() / 2 + 1));  // its strings cut off
  mo[0] ^= 0xFF;
  EXPECT_FALSE(ReadMo(mo.data(), mo.size()));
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
