// --metrics FILE: each port's outcome in Prometheus's text exposition format, for
// node_exporter's textfile collector. Per port checked (a port left alone has none):
//   velbo7t_register_up                  1 identified, else 0
//   velbo7t_register_info                identified: kkm_number and version as labels, value 1
//   velbo7t_check_info                   outcome, diagnosis (a code, "" without one) and holder
//                                        (a busy port's process) as labels, value 1
//   velbo7t_check_duration_seconds       from the check's start to its outcome
//   velbo7t_check_timestamp_seconds      when it ended, seconds since 1970
// every sample labelled with its port, and with port_hex (its bytes) when the name is not UTF-8:
// such a name's bytes are replaced for its port label, and two of them still make two series.
#pragma once

#include <string>
#include <vector>

#include "Args.h"
#include "CheckPort.h"
#include "TextOutput.h"

// The whole file's text; a port named twice counts once.
std::string MetricsText(const std::vector<ScanRow>& rows);

// Writes the rows' metrics to --metrics's file when one was given, whole or not at all. 0, or
// exitcode::kOutputFailed once the failure is told on stderr: a monitoring system reading the
// old file must not take it for this run's.
int WriteMetricsFile(const CliOptions& cli, TextOutput& out, const std::vector<ScanRow>& rows);
