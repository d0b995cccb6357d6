// The diagnosis of velbo7t-check.exe on a COM port under Wine, for the line behaviours of the
// native program's table (DiagnosisCases.h) whose scenario has a port: the same code and words in
// the text, the JSON and the scan's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckProgram.h"
#include "DiagnosisCases.h"
#include "TestPort.h"

namespace {

using wintest::RunCheckProgram;

std::vector<DiagnosisCase> RowsWithAPort() {
  std::vector<DiagnosisCase> rows;
  for (const DiagnosisCase& c : DiagnosisCases())
    if (ScenarioNamed(c.scenario).port > 0) rows.push_back(c);
  return rows;
}

class DiagnosisOn : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(DiagnosisOn, ComPort) {
  const DiagnosisCase& c = GetParam();
  const std::string port = std::to_string(ScenarioNamed(c.scenario).port);
  ExpectDiagnosis(c, RunCheckProgram({port}), RunCheckProgram({"--json", port}),
                  RunCheckProgram({"--scan", port}));
}

INSTANTIATE_TEST_SUITE_P(Table, DiagnosisOn, ::testing::ValuesIn(RowsWithAPort()),
                         [](const auto& row) { return row.param.scenario + "_Diagnosis"; });

}  // namespace
