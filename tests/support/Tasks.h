// The tasks (processes and threads) the system runs, as /proc shows them: for the tests that
// leave a program a given number of threads through its user's process limit.
#pragma once

#include <sys/types.h>

// How many tasks run with `uid` as their real user (RLIMIT_NPROC counts them all); -1 when /proc
// cannot be read.
int TasksOf(uid_t uid);
// How many threads process `pid` has; -1 when it is gone.
int ThreadsOf(pid_t pid);
