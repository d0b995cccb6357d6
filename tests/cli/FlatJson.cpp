/*
 * Parses the text of one flat JSON object into a map by recursive descent, in a single pass with
 * no backtracking. Object drives the parse: it alternates String for keys with String or Integer
 * for values, and skips blanks between tokens. All the methods share one index into the text,
 * which only moves forward. A nullopt from a helper makes Object give up at once, so a caller gets
 * no partly filled map.
 */
#include "FlatJson.h"

#include <cctype>

namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  std::optional<JsonObject> Object() {
    JsonObject object;
    SkipBlanks();
    if (!Take('{')) return std::nullopt;
    SkipBlanks();
    // The empty object is settled before the loop, so a key must follow each comma: {"a":1,} fails
    // in String.
    if (!Take('}')) {
      for (;;) {
        SkipBlanks();
        auto key = String();
        if (!key) return std::nullopt;
        SkipBlanks();
        if (!Take(':')) return std::nullopt;
        SkipBlanks();
        JsonValue value;
        if (Peek() == '"') {
          auto text = String();
          if (!text) return std::nullopt;
          value.isString = true;
          value.text = *text;
        } else {
          auto number = Integer();
          if (!number) return std::nullopt;
          value.number = *number;
        }
        if (!object.emplace(*key, value).second) return std::nullopt;  // a key twice
        SkipBlanks();
        if (Take('}')) break;
        if (!Take(',')) return std::nullopt;
      }
    }
    SkipBlanks();
    if (i_ != s_.size()) return std::nullopt;
    return object;
  }

 private:
  // A zero here can be the end or a real zero byte in the text, which is why Take also checks the
  // index.
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c || i_ >= s_.size()) return false;
    ++i_;
    return true;
  }
  void SkipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  std::optional<long long> Integer() {
    const std::size_t begin = i_;
    if (Peek() == '-') ++i_;
    const std::size_t digits = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    // No digits, as in a lone minus, is a refusal. For 1.5 this returns 1 and Object then refuses
    // the point.
    if (i_ == digits) return std::nullopt;
    return std::stoll(s_.substr(begin, i_ - begin));
  }

  // Three bytes are enough, as four hex digits give at most 0xFFFF. For example, 0x041D becomes D0
  // 9D.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) return std::nullopt;
      const char c = s_[i_++];
      if (c == '"') return out;
      // Without the cast, a signed char would make UTF-8 bytes negative and refuse them here.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // The loop below reads four characters without checking the end again.
          if (i_ + 4 > s_.size()) return std::nullopt;
          unsigned cp = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            if (!std::isxdigit(static_cast<unsigned char>(h))) return std::nullopt;
            cp = cp * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                     ? h - '0'
                                                     : std::tolower(h) - 'a' + 10);
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;  // the program never needs one
          AppendUtf8(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
  }

  // Only a reference, so the text must outlive the reader.
  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<JsonObject> ParseFlatJsonObject(const std::string& text) {
  return Reader(text).Object();
}
