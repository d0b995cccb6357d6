// The event log's line format, apart from the clock so that it can be checked for any moment.
#pragma once

#include <ctime>
#include <string>

// "year:month:day hour:minute:second text", numbers in plain decimal, nothing added after text.
std::string FormatLogLine(const std::tm& local, const std::string& text);
// The line for this moment in local time.
std::string LogLineNow(const std::string& text);
