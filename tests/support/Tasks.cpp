/*
 * Counts threads by walking /proc, where a process has a numbered directory whose "task" directory
 * holds one entry for each thread.
 */
#include "Tasks.h"

#include <dirent.h>

#include <fstream>
#include <string>

int TasksOf(uid_t uid) {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (const dirent* pid = readdir(proc)) {
    if (pid->d_name[0] < '0' || pid->d_name[0] > '9') continue;
    const std::string tasks = std::string("/proc/") + pid->d_name + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) continue;  // gone meanwhile
    while (const dirent* task = readdir(dir)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + task->d_name + "/status");
      std::string line;
      // A thread that has ended meanwhile has no status to read, so the loop does not run and it
      // is not counted.
      while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0) {
          // The line lists several user ids, the real one first; stoul skips the tab and stops
          // after that first number.
          if (std::stoul(line.substr(4)) == uid) ++count;
          break;
        }
    }
    closedir(dir);
  }
  closedir(proc);
  return count;
}

int ThreadsOf(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* task = readdir(dir))
    if (task->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}
