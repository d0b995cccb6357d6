#include "MetricsFile.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

#include "AtomicFile.h"
#include "ExitCode.h"
#include "JsonOutput.h"
#include "Messages.h"
#include "check/LinkCheck.h"

namespace {

using Json = nlohmann::ordered_json;

// A label value as the format takes it: UTF-8 (bytes that are not become U+FFFD, as in --json),
// with backslash, double quote and line feed escaped; a zero byte (a register pads its texts with
// them) is a blank, as the text shows it, for readers written in C.
std::string LabelValue(const std::string& text) {
  const std::string utf8 =
      Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace))
          .get<std::string>();
  std::string out;
  for (const char c : ShownText(utf8)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

using Labels = std::vector<std::pair<std::string, std::string>>;

std::string Sample(const char* name, const Labels& labels, const std::string& value) {
  std::string line = name;
  line += '{';
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) line += ',';
    line += labels[i].first + "=\"" + LabelValue(labels[i].second) + '"';
  }
  return line + "} " + value + "\n";
}

// A number as the format reads it; C's %.6f never depends on the locale's decimal point here,
// as the program never sets LC_NUMERIC.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

struct Family {
  const char* name;
  // Prometheus's own words, not the user's: the file is read by the monitoring system, whatever
  // language the check speaks.
  const char* help;
  std::string samples;
};

}  // namespace

std::string MetricsText(const std::vector<ScanRow>& rows) {
  Family up{"velbo7t_register_up",
            "Whether a Velbo-7T register was identified on the port (1) or not (0).",
            {}};
  Family info{"velbo7t_register_info",
              "The register identified on the port: its KKM number and firmware version.",
              {}};
  Family check{"velbo7t_check_info",
               "The check's outcome on the port, its diagnosis code and a busy port's holder.",
               {}};
  Family duration{
      "velbo7t_check_duration_seconds", "How long the check of the port took, in seconds.", {}};
  Family time{"velbo7t_check_timestamp_seconds",
              "When the check of the port ended, in seconds since 1970.",
              {}};
  std::set<std::string> seen;
  for (const ScanRow& row : rows) {
    const std::string& port = row.outcome.port;
    if (!row.skipped.empty() || !seen.insert(port).second) continue;
    // The fields as --json names them, from the one place that makes them.
    const Json object = OutcomeObject(row);
    Labels labels = {{"port", port}};
    if (object.contains("port_hex"))
      labels.emplace_back("port_hex", object["port_hex"].get<std::string>());
    const bool identified = row.outcome.kind == LinkCheckOutcome::Identified;
    up.samples += Sample(up.name, labels, identified ? "1" : "0");
    if (identified) {
      Labels registerLabels = labels;
      registerLabels.emplace_back("kkm_number", object["kkm_number"].get<std::string>());
      registerLabels.emplace_back("version", object["version"].get<std::string>());
      info.samples += Sample(info.name, registerLabels, "1");
    }
    Labels checkLabels = labels;
    checkLabels.emplace_back("outcome", object["outcome"].get<std::string>());
    checkLabels.emplace_back("diagnosis", object.contains("diagnosis")
                                              ? object["diagnosis"]["code"].get<std::string>()
                                              : std::string());
    if (object.contains("busy") && object["busy"].contains("name"))
      checkLabels.emplace_back("holder", object["busy"]["name"].get<std::string>());
    check.samples += Sample(check.name, checkLabels, "1");
    duration.samples += Sample(duration.name, labels, Number(row.took.count()));
    const std::chrono::duration<double> sinceEpoch = row.ended.time_since_epoch();
    time.samples += Sample(time.name, labels, Number(sinceEpoch.count()));
  }
  std::string text;
  for (const Family* family : {&up, &info, &check, &duration, &time}) {
    if (family->samples.empty()) continue;
    text += std::string("# HELP ") + family->name + " " + family->help + "\n";
    text += std::string("# TYPE ") + family->name + " gauge\n";
    text += family->samples;
  }
  return text;
}

int WriteMetricsFile(const CliOptions& cli, TextOutput& out, const std::vector<ScanRow>& rows) {
  if (!cli.metricsFile) return 0;
  const std::string problem = ReplaceFileWhole(*cli.metricsFile, MetricsText(rows));
  if (problem.empty()) return 0;
  out.Err({"velbo7t-check: " +
           Fill(tr("cannot write the metrics to {1}: {2}"), {*cli.metricsFile, problem})});
  return exitcode::kOutputFailed;
}
