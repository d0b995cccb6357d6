// Every line a person reads leaves velbo7t-check here: the outcome's text, the reasons and hints,
// the trace, the scan's table and its headers, the port list, the progress line and the stop
// line. The lines come in UTF-8; here alone they take the output's encoding (the locale's, the
// console's or the one --encoding names: OutputEncoding). Each line is escaped on its way out
// (control characters and bytes the output cannot hold as \xHH) and ended here, so that nothing
// quoted from outside (a port name, a register's number, a USB string) can act on the terminal or
// start a line of its own.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Encoding.h"

class TextOutput {
 public:
  explicit TextOutput(TextEncoding encoding);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // How stdout shows a text (the scan's table lines its columns up by it).
  const OutputEncoding& OutEncoding() const { return out_; }

  // The lines, each one in UTF-8 and without its line feed, escaped, converted and written whole
  // in one go: 0, or the system's error number when they could not be.
  int Out(const std::vector<std::string>& lines);
  int Err(const std::vector<std::string>& lines);
  // Lines of JSON for scripts, whose strings JSON itself has escaped: written as they are, UTF-8
  // (a Windows console gets them as UTF-16).
  int OutJson(const std::vector<std::string>& lines);

  // One line on stderr redrawn in place (a terminal's progress line); Clear blanks it out again.
  void ShowProgress(const std::string& line);
  void ClearProgress();

  // The last words of a stopped process, from the thread that stops it: the progress line is
  // cleared, then `line` comes on a line of its own, straight to stderr's descriptor, as far as
  // stderr takes it without waiting (a pipe nobody reads, a terminal held, never hold the stop).
  // It waits only briefly for a write under way elsewhere (one stuck on a full pipe).
  void Stop(const std::string& line);
  // `line` as Stop writes it, made beforehand for StopNow.
  std::string StopText(const std::string& line) const;
  // Stop's writing alone, of a text from StopText, for a signal handler: no lock, no allocation.
  void StopNow(const std::string& text);

 private:
  int Write(std::FILE* out, const std::string& text, bool console);
  static std::string Escaped(const std::vector<std::string>& lines, const OutputEncoding& to);

  OutputEncoding out_;
  OutputEncoding err_;
  std::timed_mutex mutex_;
  // The width of the progress line on the screen (0: none); read by Stop even without the lock.
  std::atomic<std::size_t> progressShown_{0};
};

// `text` cut at its line feeds, for a text of the program's own that has lines of its own (the
// help, a trace whose lines were made one by one). A final line feed ends the last line.
std::vector<std::string> SplitLines(const std::string& text);
