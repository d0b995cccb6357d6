// A compiled gettext catalogue (msgfmt's .mo) read from memory, and the plural rules of the
// languages it may hold: the Windows builds carry their catalogues inside the program, where
// there is no gettext to read them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct MoCatalogue {
  // The English sentence (a plural entry's singular) -> its translation's forms, in UTF-8.
  std::unordered_map<std::string, std::vector<std::string>> entries;
  // The header's Plural-Forms rule, as the translator's tools wrote it.
  std::string pluralForms;
};

// The catalogue in `size` bytes at `data`; nothing when they are not one.
std::optional<MoCatalogue> ReadMo(const unsigned char* data, std::size_t size);

// The plural rule of `language` ("ru"), as a catalogue's header writes it; English's rule for a
// language it has none for.
const char* PluralFormsOf(const std::string& language);
// The form of `language`'s plural rule that the count n takes.
std::size_t PluralIndex(const std::string& language, unsigned long n);
