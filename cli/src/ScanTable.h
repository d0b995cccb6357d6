// --scan's rows as a table for people: a header line, then one line a port in the order given,
// then what a mark in the table means when one is used.
#pragma once

#include <string>
#include <vector>

#include "Encoding.h"
#include "Scan.h"

// PORT, OUTCOME, KKM NUMBER, VERSION, BAUD and REASON, each column as wide as its widest cell and
// two blanks apart; "-" where an outcome has no value. A version the register did not give is
// marked "*" and explained below the table. REASON says in a few words why a port failed or was
// left alone. Every cell is escaped as `output` shows it, which lines the columns up in the
// characters it shows; the table is UTF-8, each line ends in a line feed.
std::string ScanTable(const std::vector<ScanRow>& rows, const OutputEncoding& output);
