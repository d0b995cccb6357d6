// One guess from what each failed attempt showed: what outweighs what when the attempts differ,
// and the line errors of every attempt kept together. The line behaviours that make each finding
// are the program's table (tests/cli/DiagnosisTest.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "check/Diagnosis.h"
#include "winapi.h"

namespace {

using Code = DiagnosisCode;

TEST(Diagnose, TheMostTellingFindingWinsAndDifferencesAreKept) {
  const struct {
    std::vector<Code> findings;
    Code code;
    bool differ;
  } cases[] = {
      {{}, Code::None, false},
      {{Code::Silent, Code::Silent}, Code::Silent, false},
      {{Code::Silent, Code::Noise}, Code::Noise, true},
      {{Code::Noise, Code::Silent}, Code::Noise, true},
      {{Code::Silent, Code::CutShort}, Code::CutShort, true},
      {{Code::Noise, Code::NotThisRegister}, Code::NotThisRegister, true},
      // A loopback echoes at any speed: one echo is enough.
      {{Code::NotThisRegister, Code::Echo}, Code::Echo, true},
      {{Code::Echo, Code::Gone}, Code::Gone, true},
      {{Code::DeviceServer, Code::Silent}, Code::DeviceServer, true},
      {{Code::Other, Code::Silent}, Code::Silent, true},
      {{Code::Other, Code::Other}, Code::Other, false},
      // No serial port at all: whatever else an attempt met, that is what to fix.
      {{Code::NotSerial, Code::NotSerial}, Code::NotSerial, false},
      {{Code::Gone, Code::NotSerial}, Code::NotSerial, true},
  };
  for (const auto& c : cases) {
    std::vector<AttemptFinding> findings;
    for (Code code : c.findings) findings.push_back({code, 0, 0});
    const LinkDiagnosis d = Diagnose(findings);
    EXPECT_EQ(d.code, c.code) << c.findings.size() << " " << DiagnosisCodeName(c.code);
    EXPECT_EQ(d.attemptsDiffer, c.differ) << DiagnosisCodeName(c.code);
  }
}

TEST(Diagnose, LineErrorsOfEveryAttemptAreKept) {
  const LinkDiagnosis d =
      Diagnose({{Code::Silent, 0, CE_BREAK}, {Code::Noise, 12, CE_FRAME | CE_OVERRUN}});
  EXPECT_EQ(d.lineErrors, CE_BREAK | CE_FRAME | CE_OVERRUN);
}

}  // namespace
