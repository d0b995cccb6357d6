/*
 * Forks, runs the function in the child and turns its wait status into one number.
 */
#include "InChild.h"

#include <sys/wait.h>
#include <unistd.h>

int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
