// A sentence for a person, kept as its English pattern and the values that go into it, so that
// the layer that shows it may say it in the user's language: the English pattern is the key of
// its translation. Layers without a language of their own (the port, the protocol, the check) make
// their sentences this way; the command line translates them where it prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Marks a sentence for the message catalogue without translating it where it is written.
#define N_(english) english

// `pattern` with {1} ... {9} replaced by the values in order; "{{" stands for "{".
inline std::string Fill(const std::string& pattern, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        pattern[i + 2] == '}') {
      const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < values.size()) out += values[index];
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

struct Sentence {
  // English, with {1} ... {9} places; a string that lives as long as the program (a literal).
  // "" is no sentence at all.
  const char* pattern = "";
  // Set: `pattern` is the singular and this the plural form, and `count` picks the form.
  const char* plural = nullptr;
  unsigned long long count = 0;
  std::vector<std::string> values;
  // Sentences that go into the places after the values' ({n+1}, ... for n values), each said in
  // the same language as this one.
  std::vector<Sentence> said;

  Sentence() = default;
  explicit Sentence(const char* english, std::vector<std::string> filled = {},
                    std::vector<Sentence> within = {})
      : pattern(english), values(std::move(filled)), said(std::move(within)) {}
  // Its two English forms are marked for the catalogue by this call's name.
  static Sentence Counted(const char* singular, const char* pluralForm, unsigned long long n,
                          std::vector<std::string> filled) {
    Sentence s(singular, std::move(filled));
    s.plural = pluralForm;
    s.count = n;
    return s;
  }

  bool empty() const { return pattern[0] == '\0'; }
};

// The sentence in English.
inline std::string English(const Sentence& s) {
  if (s.empty()) return std::string();
  std::vector<std::string> values = s.values;
  for (const Sentence& inner : s.said) values.push_back(English(inner));
  return Fill(s.plural != nullptr && s.count != 1 ? s.plural : s.pattern, values);
}
