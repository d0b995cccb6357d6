// Why a check ended as it did, as lines for a person: the system's error and advice for a port that
// would not open, one line per failed attempt, and a version that is only assumed; then the
// diagnosis, what the line showed and what to do (and its few words for the scan table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CheckPort.h"
#include "check/LinkCheck.h"

// Why something failed, in the user's language: "words (system text)".
std::string FailureText(const FailureWords& why);

// What kept a port closed, in the user's language (the system's words in its own).
std::string OpenFailureText(const LinkCheckOutcome& outcome);

// The lines, without a prefix or line feeds; none for a plain identification.
std::vector<std::string> ReasonLines(const ScanRow& row);

// What the line showed and what to do; "" when the outcome has no diagnosis.
std::string DiagnosisText(const LinkCheckOutcome& outcome);

// A few words for the scan table's REASON; "" when the outcome has no diagnosis or the reason
// itself says it best (a device server's, another error).
std::string DiagnosisShort(const LinkCheckOutcome& outcome);

// The driver's line errors named: "break, framing"; "" for none.
std::string LineErrorNames(std::uint32_t errors);
