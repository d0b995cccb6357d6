// Why a check ended as it did, as lines for a person: the system's error and advice for a port that
// would not open, one line per failed attempt, and a version that is only assumed; then the
// diagnosis, what the line showed and what to do (and its few words for the scan table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Encoding.h"
#include "CheckPort.h"
#include "check/LinkCheck.h"

// Why something failed, in the user's language and `encoding`: "words (system text)".
std::string FailureText(const FailureWords& why, TextEncoding encoding);

// What kept a port closed, in the user's language and `encoding`.
std::string OpenFailureText(const LinkCheckOutcome& outcome, TextEncoding encoding);

// The lines in `encoding`, without a prefix or line feeds; none for a plain identification.
std::vector<std::string> ReasonLines(const ScanRow& row, TextEncoding encoding);

// What the line showed and what to do; "" when the outcome has no diagnosis.
std::string DiagnosisText(const LinkCheckOutcome& outcome);

// A few words for the scan table's REASON; "" when the outcome has no diagnosis or the reason
// itself says it best (a device server's, another error).
std::string DiagnosisShort(const LinkCheckOutcome& outcome);

// The driver's line errors named: "break, framing"; "" for none.
std::string LineErrorNames(std::uint32_t errors);
