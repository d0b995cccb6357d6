// The diagnosis a check made, in the user's language: the line after the reasons (also the JSON's
// text and the log's), and the scan table's short form.
#pragma once

#include <cstdint>
#include <string>

#include "check/LinkCheck.h"

// What the line showed and what to do; "" when the outcome has no diagnosis.
std::string DiagnosisText(const LinkCheckOutcome& outcome);

// A few words for the scan table's REASON; "" when the outcome has no diagnosis or the reason
// itself says it best (a device server's, another error).
std::string DiagnosisShort(const LinkCheckOutcome& outcome);

// The driver's line errors named: "break, framing"; "" for none.
std::string LineErrorNames(std::uint32_t errors);
