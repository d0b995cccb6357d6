// --scan's rows as a table for people: a header line, then one line a port in the order given.
#pragma once

#include <string>
#include <vector>

#include "Encoding.h"
#include "Scan.h"

// PORT, OUTCOME, KKM NUMBER, VERSION and BAUD, each column as wide as its widest cell and two
// blanks apart; "-" where an outcome has no value. Each line ends in a line feed.
std::string ScanTable(const std::vector<ScanRow>& rows, TextEncoding encoding);
