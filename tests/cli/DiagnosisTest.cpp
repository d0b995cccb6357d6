// After a check that did not identify the register as usual, one diagnosis says what the line
// showed and what to do: the same code and words in the text, the JSON and the scan's table. Each
// row is a line behaviour of a virtual register on a pseudo-terminal (DiagnosisCases.h).
#include <gtest/gtest.h>

#include <string>

#include "CheckProgram.h"
#include "DiagnosisCases.h"
#include "RegisterSetups.h"

namespace {

class Diagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, TheTextTheJsonAndTheScanRowSayTheSame) {
  const DiagnosisCase& c = GetParam();
  sim::VirtualRegister reg(ScenarioRegister(c.scenario));
  ExpectDiagnosis(c, RunCheckProgram({reg.SlavePath()}),
                  RunCheckProgram({"--json", reg.SlavePath()}),
                  RunCheckProgram({"--scan", reg.SlavePath()}));
}

INSTANTIATE_TEST_SUITE_P(LineBehaviours, Diagnosis, ::testing::ValuesIn(DiagnosisCases()),
                         [](const auto& param) { return param.param.scenario; });

}  // namespace
