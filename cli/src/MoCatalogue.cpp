/*
 * Reads a compiled gettext catalogue out of a byte range and answers which plural form a count
 * takes. ReadMo settles the byte order through the magic number first, because later words are
 * read in that order, then walks the two string tables in step, pairing original i with
 * translation i. A read that would leave the range makes the whole result empty, not partial. The
 * plural functions go by a built-in table of rules, not by the header ReadMo keeps.
 */
#include "MoCatalogue.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kMagic = 0x950412de;

class MoReader {
 public:
  MoReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  bool Word(std::size_t offset, std::uint32_t& value) const {
    // Subtracting after the first test cannot wrap, whereas offset + 4 could for a huge offset.
    if (offset > size_ || size_ - offset < 4) return false;
    const unsigned char* p = data_ + offset;
    value = swapped_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                        std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                        std::uint32_t{p[1]} << 8 | p[0]);
    return true;
  }

  // A big-endian file first reads as 0xde120495; with swapped_ set the second read gives kMagic,
  // and later words follow the same order.
  bool Magic() {
    std::uint32_t magic = 0;
    if (!Word(0, magic)) return false;
    if (magic == kMagic) return true;
    swapped_ = true;
    return Word(0, magic) && magic == kMagic;
  }

  // The string whose length and offset stand at `descriptor`.
  bool String(std::size_t descriptor, std::string& text) const {
    std::uint32_t length = 0, offset = 0;
    if (!Word(descriptor, length) || !Word(descriptor + 4, offset)) return false;
    if (offset > size_ || size_ - offset < length) return false;
    text.assign(reinterpret_cast<const char*>(data_ + offset), length);
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  bool swapped_ = false;
};

// `text` cut at its zero bytes: a plural entry's forms.
std::vector<std::string> Forms(const std::string& text) {
  // "a\0b" gives {"a", "b"}, and empty text gives one empty form, so the result always has a
  // front().
  std::vector<std::string> forms;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    forms.push_back(text.substr(start, end - start));
  forms.push_back(text.substr(start));
  return forms;
}

std::string HeaderField(const std::string& header, const std::string& name) {
  const std::size_t at = header.find(name + ": ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 2;
  // Without a line feed the count is still larger than what is left, and substr stops at the end.
  return header.substr(start, header.find('\n', start) - start);
}

struct PluralRule {
  const char* language;
  const char* forms;
  std::size_t (*index)(unsigned long n);
};

const PluralRule kRules[] = {
    {"ru",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);",
     [](unsigned long n) -> std::size_t {
       // 1 and 21 take form 0, 2 and 22 form 1; 5, 11 and 12 take form 2.
       if (n % 10 == 1 && n % 100 != 11) return 0;
       if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) return 1;
       return 2;
     }},
};

const PluralRule kEnglish = {"en", "nplurals=2; plural=(n != 1);",
                             [](unsigned long n) -> std::size_t { return n == 1 ? 0 : 1; }};

const PluralRule& RuleOf(const std::string& language) {
  for (const PluralRule& rule : kRules)
    if (language == rule.language) return rule;
  return kEnglish;
}

}  // namespace

std::optional<MoCatalogue> ReadMo(const unsigned char* data, std::size_t size) {
  MoReader mo(data, size);
  std::uint32_t count = 0, originals = 0, translations = 0;
  if (!mo.Magic() || !mo.Word(8, count) || !mo.Word(12, originals) || !mo.Word(16, translations))
    return std::nullopt;
  MoCatalogue catalogue;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!mo.String(originals + std::size_t{i} * 8, original) ||
        !mo.String(translations + std::size_t{i} * 8, translation))
      return std::nullopt;
    // The empty original is the catalogue's header, so it never becomes an entry.
    if (original.empty()) {
      catalogue.pluralForms = HeaderField(translation, "Plural-Forms");
      continue;
    }
    // A plural original "file\0files" is filed under "file" alone.
    catalogue.entries[Forms(original).front()] = Forms(translation);
  }
  return catalogue;
}

const char* PluralFormsOf(const std::string& language) { return RuleOf(language).forms; }

std::size_t PluralIndex(const std::string& language, unsigned long n) {
  return RuleOf(language).index(n);
}
