/*
 * Supplies the requests and firmware answers the tests compare with. The frames are namespace
 * constants, while the version table is built inside its function at the first call, so the table
 * does not depend on the order in which files are initialised.
 */
#include "Identification.h"

const Frame kProbe{0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x01, 0x05};
const Frame kVersionQuery{0x00, 0x03, 0x00, 0x34, 0x34};
const Frame kNumberQuery{0x00, 0x03, 0x00, 0x15, 0x15};

Frame NumberRead(int tableVersion) {
  switch (tableVersion) {
    case 300:
      return {0x00, 0x06, 0x00, 0x04, 0x16, 0x14, 0x08, 0x36};
    case 301:
      return {0x00, 0x06, 0x00, 0x04, 0x1A, 0x5C, 0x08, 0x82};
    case 302:
    case 303:
      return {0x00, 0x06, 0x00, 0x04, 0x1A, 0x5D, 0x08, 0x83};
    case 310:
      return {0x00, 0x06, 0x00, 0x04, 0x16, 0x58, 0x08, 0x7A};
    case 400:
      // Copies a namespace constant, so this case must not be asked for while other files' globals
      // are still being initialised.
      return kNumberQuery;
    default:
      // An unlisted version gives an empty frame, not an error.
      return {};
  }
}

const std::vector<FirmwareVersion>& FirmwareVersions() {
  static const std::vector<FirmwareVersion> versions = {
      {{2, 11}, 301, true, "3.01"},
      {{3, 2}, 302, true, "3.02"},
      {{3, 2, 0}, 303, true, "3.03"},
      {{3, 3}, 303, true, "3.03"},
      {{3, 4}, 400, true, "4"},
      {{3, 10}, 310, true, "3.1"},
      {{3, 12}, 310, true, "3.1"},
      {{3, 10, 5, 7}, 310, true, "3.1"},  // only exactly three bytes bring in the third
      {{3, 2, 1}, 300, false, "3"},       // three bytes: only 3.02 followed by 0 has a row
      {{3, 3, 0}, 300, false, "3"},
      {{3, 5}, 300, false, "3"},
      {{3, 7}, 300, false, "3"},
      {{2, 12}, 300, false, "3"},
  };
  return versions;
}
