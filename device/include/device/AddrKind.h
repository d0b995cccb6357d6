#pragma once

// Which item of the register's memory is wanted; the address depends on the firmware generation.
// addrKind1..addrKind7 and the mixed spellings are the protocol's own names, kept as it has them.
enum AddrKind : int {
  epromKKMNum = 0,  // the 8-byte KKM number
  addrKind1 = 1,    // no address in any generation
  addrKind2 = 2,
  addrKind3 = 3,
  ramCodeInput = 4,
  ramSaleBarCode = 5,
  addrKind6 = 6,
  addrKind7 = 7,
  epromStart = 8,  // address 0, read to learn whether the register answers at all
};
