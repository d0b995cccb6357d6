// How the outcome of a check reaches the user: the result text on stdout, a failure's text on
// stderr, or one JSON object on stdout for every outcome.
#pragma once

#include "TextOutput.h"
#include "CheckPort.h"
#include "check/LinkCheck.h"

class LogFile;

// Keeps stdin, stdout and stderr taken, so that no file opened later gets their numbers. First
// thing in main.
void HoldStandardStreams();

// 0, or the system's error number when stdout could not take the result (stderr's failures have
// nobody to be told to).
int PrintOutcome(const ScanRow& row, bool json, TextOutput& out);

// What went wrong with the log (--log), said on stderr after the outcome, whatever it was; nothing
// without a log or a problem with it.
void SayLogProblem(const LogFile* log, TextOutput& out);

// A result nobody received is no result: says so on stderr and gives the exit code for it,
// so that the caller does not take the exit status for one. `err` is the failed write's error
// number.
int OutputFailed(TextOutput& out, int err);
