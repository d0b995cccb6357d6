/*
 * Lists the functions a PE image imports and reports those absent from a list of exports. The
 * import directory leads to one lookup table per DLL, and each table entry becomes a DLL and
 * function pair. The export list comes from a small JSON parser that stores DLL names in lower
 * case, and the comparison lowers the imported names the same way.
 */
#include "PeImports.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace restest {

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The names behind one DLL's lookup table: 32-bit entries in PE32, 64-bit in PE32+; the top bit
// marks an import by ordinal, otherwise the entry is the address of a hint and a name.
void readThunks(const PeImage& pe, const std::string& dll, uint32_t table,
                std::vector<PeImport>& out) {
  const uint32_t width = pe.is64() ? 8 : 4;
  ByteReader in(pe.bytes());
  for (uint32_t at = table;; at += width) {
    // Each entry is mapped anew, so a table that runs out of its section without a zero entry
    // throws instead of reading on.
    in.seek(pe.fileOffset(at, width));
    const uint32_t low = in.u32();
    const uint32_t high = pe.is64() ? in.u32() : 0;
    if (low == 0 && high == 0) {
      return;
    }
    const bool byOrdinal = pe.is64() ? (high & 0x80000000u) != 0 : (low & 0x80000000u) != 0;
    if (byOrdinal) {
      // Only the low 16 bits hold the ordinal: 0x80000010 in PE32 becomes "#16".
      out.push_back({dll, "#" + std::to_string(low & 0xFFFFu)});
    } else {
      out.push_back({dll, pe.stringAt((low & 0x7FFFFFFFu) + 2)});  // after the hint
    }
  }
}

// A minimal reader for {"name": ["text", ...], ...}: strings without escapes, which is all that
// DLL and function names need.
class ExportListParser {
 public:
  explicit ExportListParser(std::string text) : text_(std::move(text)) {}

  ExportList parse() {
    ExportList out;
    expect('{');
    if (peek() == '}') {
      ++pos_;
      return out;
    }
    do {
      // Indexing creates the DLL's entry even when its array is empty; a DLL listed twice has its
      // functions merged.
      std::set<std::string>& functions = out[lowerCase(string())];
      expect(':');
      expect('[');
      if (peek() == ']') {
        ++pos_;
        // In a do-while loop, continue goes to the condition, so the comma or closing brace after
        // an empty array is still consumed.
        continue;
      }
      do {
        functions.insert(string());
      } while (next(",]") == ',');
    } while (next(",}") == ',');
    return out;
  }

 private:
  // Skips white space and returns the next character without consuming it. It throws at the end of
  // the text, so callers always get a real character.
  char peek() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
      ++pos_;
    }
    if (pos_ == text_.size()) {
      throw FormatError("the export list ends early");
    }
    return text_[pos_];
  }
  char next(const std::string& allowed) {
    const char c = peek();
    if (allowed.find(c) == std::string::npos) {
      throw FormatError(std::string("export list: '") + c + "' at " + std::to_string(pos_) +
                        ", expected one of " + allowed);
    }
    ++pos_;
    return c;
  }
  void expect(char c) { next(std::string(1, c)); }
  std::string string() {
    expect('"');
    const std::size_t end = text_.find('"', pos_);
    if (end == std::string::npos) {
      throw FormatError("export list: a string that does not end");
    }
    std::string value = text_.substr(pos_, end - pos_);
    // The closing quote was found as the first '"', which would be wrong after a backslash, so
    // such strings are refused.
    if (value.find('\\') != std::string::npos) {
      throw FormatError("export list: an escaped string: " + value);
    }
    pos_ = end + 1;
    return value;
  }

  std::string text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<PeImport> readPeImports(const PeImage& pe) {
  std::vector<PeImport> out;
  const PeDirectory imports = pe.directory(kDirImport);
  if (imports.empty()) {
    return out;
  }
  constexpr uint32_t kDescriptorSize = 20;
  ByteReader in(pe.bytes());
  for (uint32_t at = imports.rva;; at += kDescriptorSize) {
    in.seek(pe.fileOffset(at, kDescriptorSize));
    const uint32_t lookupTable = in.u32();
    in.skip(8);  // TimeDateStamp, ForwarderChain
    const uint32_t name = in.u32();
    const uint32_t addressTable = in.u32();
    // A descriptor with these three fields zero ends the list; the directory's size is not used as
    // a limit.
    if (name == 0 && lookupTable == 0 && addressTable == 0) {
      return out;
    }
    // Unbound images hold the same names in both tables; some linkers leave the first out.
    readThunks(pe, pe.stringAt(name), lookupTable != 0 ? lookupTable : addressTable, out);
  }
}

ExportList readExportList(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    throw FormatError("cannot open " + path);
  }
  return ExportListParser(std::string(std::istreambuf_iterator<char>(in), {})).parse();
}

std::vector<std::string> importsMissingFrom(const std::vector<PeImport>& imports,
                                            const ExportList& exports) {
  std::vector<std::string> missing;
  for (const PeImport& import : imports) {
    const auto dll = exports.find(lowerCase(import.dll));
    // The order matters: dll may be dereferenced only once it is known to be found. A DLL absent
    // from the list makes all its imports missing, and an ordinal import matches only a listed
    // "#N".
    if (dll == exports.end() || dll->second.count(import.function) == 0) {
      missing.push_back(import.function + " from " + import.dll);
    }
  }
  return missing;
}

}  // namespace restest
