/*
 * Parses a version resource into a tree of nodes and gives access to its keys, texts and fixed
 * numeric block. parseVersionInfo reads the root, and parseNode calls itself for the children, all
 * on one shared reader whose position tells each level where to go on. Alignment counts from the
 * start of the whole block, not of a node.
 */
#include "VersionInfo.h"

#include "ByteReader.h"

namespace restest {

namespace {

VersionNode parseNode(ByteReader& in) {
  in.align(4);
  const std::size_t start = in.pos();
  const uint16_t length = in.u16();
  // Three words come before the key, hence the minimum of 6.
  if (length < 6 || length > in.end() - start) {
    throw FormatError("version node of " + std::to_string(length) + " bytes at offset " +
                      std::to_string(start));
  }
  const std::size_t nodeEnd = start + length;
  VersionNode node;
  node.valueLength = in.u16();
  node.type = in.u16();
  node.key = in.wstr();
  if (node.valueLength != 0) {
    in.align(4);
    // A text value gives its length in UTF-16 units, so 2 means 4 bytes; a binary value gives it
    // in bytes.
    const std::size_t bytes = node.type == 1 ? std::size_t{node.valueLength} * 2 : node.valueLength;
    if (bytes > nodeEnd - in.pos()) {
      throw FormatError("version value passes the end of its node");
    }
    node.value = in.bytes(bytes);
  }
  while (true) {
    // Padding up to the next child; the last child ends the node.
    const std::size_t misalign = in.pos() % 4;
    // At position 10 in a node that ends at 12, only padding is left, so no child is read.
    if (in.pos() + (misalign == 0 ? 0 : 4 - misalign) >= nodeEnd) {
      break;
    }
    node.children.push_back(parseNode(in));
    if (in.pos() > nodeEnd) {
      throw FormatError("a version node's child passes the node's end");
    }
  }
  // Steps over that padding, so the parent goes on from the stated end.
  in.seek(nodeEnd);
  return node;
}

}  // namespace

const VersionNode* VersionNode::child(const std::u16string& childKey) const {
  for (const VersionNode& c : children) {
    if (c.key == childKey) {
      return &c;
    }
  }
  return nullptr;
}

// Stops at the first zero unit and ignores what follows it. An empty value throws too.
std::u16string VersionNode::text() const {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    auto c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
    if (c == 0) {
      return out;
    }
    out += c;
  }
  throw FormatError("text value without its terminating zero");
}

VersionNode parseVersionInfo(const std::vector<uint8_t>& data) {
  ByteReader in(data);
  VersionNode root = parseNode(in);
  in.align(4);
  if (!in.atEnd()) {
    throw FormatError("data after the version tree");
  }
  return root;
}

FixedFileInfo parseFixedFileInfo(const std::vector<uint8_t>& value) {
  // Thirteen fields of four bytes each.
  if (value.size() != 52) {
    throw FormatError("VS_FIXEDFILEINFO of " + std::to_string(value.size()) + " bytes");
  }
  ByteReader in(value);
  FixedFileInfo f;
  f.signature = in.u32();
  f.structVersion = in.u32();
  f.fileVersionMS = in.u32();
  f.fileVersionLS = in.u32();
  f.productVersionMS = in.u32();
  f.productVersionLS = in.u32();
  f.fileFlagsMask = in.u32();
  f.fileFlags = in.u32();
  f.fileOS = in.u32();
  f.fileType = in.u32();
  f.fileSubtype = in.u32();
  f.fileDateMS = in.u32();
  f.fileDateLS = in.u32();
  return f;
}

}  // namespace restest
