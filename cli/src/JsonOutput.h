// The --json form of an outcome: one object on one line, for scripts. Every object the program
// prints is built here, so a single check and a scan's rows are alike.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CheckPort.h"
#include "PortList.h"

// {"outcome":…,"port":…,"message":…}; when identified the number, version and line speed; then
// why: system_error, system_message and hints (open_failed), attempts, version_assumed and
// version_error; busy for a port another program holds; diagnosis ({"code":…,"text":…}) where
// the outcome has one; port_hex beside a port name that is not UTF-8. A scan's port left alone is
// {"outcome":"skipped","port":…,"reason":…}. Every string is valid UTF-8.
nlohmann::ordered_json OutcomeObject(const ScanRow& row);

// --wait's own outcomes, where no port was checked: no new port within its time,
// {"outcome":"no_new_port","message":…,"seconds":N}; the new port gone before its check,
// {"outcome":"went_away","port":…,"message":…,"hints":[…]} with port_hex as an outcome has it.
// (The console that appeared is a port left alone: OutcomeObject's "skipped".) One line of text.
std::string NoNewPortJson(const std::string& message, long seconds);
std::string WentAwayJson(const std::string& port, const std::string& message,
                         const std::vector<std::string>& hints);

// OutcomeObject as one line of text, no line feed at the end; a name that is not UTF-8 comes out
// with replacement characters (its bytes are in port_hex).
std::string OutcomeJson(const ScanRow& row);

// --list's line for a port: port, driver, vid, pid, manufacturer, product and serial where the
// system says them, location, location_paths, interface (a number), by_id and by_path (arrays),
// busy (the same shape as an outcome's), console, port_hex.
std::string PortInfoJson(const PortInfo& info);

// Any object as one line of text as OutcomeJson writes it: bytes that are not UTF-8 replaced, and
// the C1 controls (U+0080 to U+009F, which a terminal may act on) as \u escapes.
std::string JsonText(const nlohmann::ordered_json& object);
