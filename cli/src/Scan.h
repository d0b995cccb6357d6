// --scan: the connection check on many ports at once. Each check has a thread of its own with its
// own port and device objects; nothing below the check is shared between them but the log, which
// writes its lines one at a time. A device named more than once is checked once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckPort.h"
#include "PortArgument.h"
#include "check/LinkCheck.h"

// How long one call of a port's check that only a driver ends (its open, a line setting, its close)
// may take in a scan. Such a call that never returns holds nothing but its own port: past this the
// port is given up, its thread left to the system, and the scan ends with the other rows. Reads
// and writes are not held to it: the line's time-outs end them, and a register that trickles its
// replies within those may take the check past this as a whole.
constexpr std::chrono::milliseconds kPortTimeLimit{10000};

struct ScanSettings {
  bool trace = false;
  // Set: every port's event log goes there, each record after its port's name. Shared with the
  // checks, as one given up may still write to it whenever its driver call returns.
  std::shared_ptr<CVelboLogSink> log;
  std::chrono::milliseconds portTimeLimit = kPortTimeLimit;
  // Set: sees each port's row on its check's thread as soon as the check ends, its port closed and
  // put back; the other checks go on meanwhile.
  std::function<void(const ScanRow& row)> checked;
};

// Called as checks end, never two at a time: how many ports have their row, of how many.
using ScanProgress = std::function<void(std::size_t done, std::size_t total)>;

// The check on every port, all at once, as many as the system gives threads for; the others wait
// for a thread that is done. A device given under several names is checked once and its row
// repeated under each name; a port left alone has a row saying why, and counts in no progress.
// The rows come in the order of `ports`, once every check has ended or been given up.
std::vector<ScanRow> ScanPorts(const std::vector<PortArgument>& ports, const ScanSettings& settings,
                               const ScanProgress& progress = {});

// Why a given-up row did not open: "the driver did not answer within 10 s"; for a device server's
// port (rfc2217://) the device server did not.
Sentence GivenUpReason(std::chrono::milliseconds limit, bool deviceServer);

// Whether the row is a register that gave `number` as its KKM number: the digits its text shows
// (--json's kkm_number), blanks around either side aside.
bool HasKkmNumber(const ScanRow& row, const std::string& number);
