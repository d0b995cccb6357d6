// TVelbo7T: where a Velbo-7T keeps its data, by firmware generation (table version).
#pragma once

#include <string>

#include "device/AddrKind.h"

class TVelbo7T {
 public:
  struct Lookup {
    int address = 0;
    std::string error;  // empty when found; otherwise the diagnostic text
  };

  // Kind 8 needs no version; otherwise the version is looked at before the kind.
  static Lookup GetAddr(int tableVersion, AddrKind kind);
};
