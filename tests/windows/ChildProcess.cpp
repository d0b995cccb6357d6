/*
 * Starts the check program with redirected standard handles and gathers its output, exit code and
 * running time. RunCheckProgram quotes the arguments into one command line, gives stdout and
 * stderr a Capture each, and starts their reader threads once the child exists; after the wait,
 * Finish joins them. ScratchDir separately provides a folder for a test's files.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace wintest {
namespace {

// One argument as the C runtime splits a command line: quoted when it holds a blank or a quote,
// backslashes doubled only before a quote.
std::string Quoted(const std::string& arg) {
  // An empty argument is quoted too, as "", or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a quote becomes 2n + 1, the last one escaping the quote: \"
    // turns into \\\". Before another character the run keeps its length.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

std::string ProgramPath() {
  const char* path = std::getenv("VELBO_CHECK_PROGRAM");
  if (!path || !*path) throw std::runtime_error("VELBO_CHECK_PROGRAM is not set");
  std::string windows = path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return h_; }
  HANDLE* Out() { return &h_; }
  void Close() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_;
};

// A pipe whose write end the child inherits; the read end is drained on a thread of its own, so
// that a full pipe never stalls the child.
class Capture {
 public:
  Capture() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read_.Out(), write_.Out(), &inherit, 0))
      throw std::runtime_error("CreatePipe failed");
    // Both ends were created inheritable; the read end is taken back, so the child gets only the
    // write end.
    SetHandleInformation(read_.Get(), HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE ChildEnd() const { return write_.Get(); }
  // Once the child has its copy: drains the pipe until the child's end closes.
  void Start() {
    // While this process holds a write end, ReadFile never sees the pipe break and Finish would
    // wait forever.
    write_.Close();
    reader_ = std::thread([this] {
      char buffer[4096];
      DWORD n = 0;
      while (ReadFile(read_.Get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        text_.append(buffer, n);
    });
  }
  std::string Finish() {
    // The reader thread appends to text_ until the join, so it must not be read earlier.
    if (reader_.joinable()) reader_.join();
    return text_;
  }

 private:
  Handle read_, write_;
  std::thread reader_;
  std::string text_;
};

}  // namespace

std::string ProgramRun::FirstErrLine() const {
  std::string line = err.substr(0, err.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ProgramRun RunCheckProgram(const std::vector<std::string>& args, const std::string& workDir) {
  const std::string program = ProgramPath();
  std::string commandLine = Quoted(program);
  for (const std::string& arg : args) commandLine += " " + Quoted(arg);

  Capture out, err;
  Handle nul(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
  // The child can use a standard handle only if it inherits it, and CreateFileA made this one
  // without that flag.
  SetHandleInformation(nul.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul.Get();
  startup.hStdOutput = out.ChildEnd();
  startup.hStdError = err.ChildEnd();
  PROCESS_INFORMATION child{};
  const DWORD start = GetTickCount();
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                      nullptr, workDir.empty() ? nullptr : workDir.c_str(), &startup, &child))
    throw std::runtime_error("cannot start " + program + ": error " +
                             std::to_string(GetLastError()));
  Handle process(child.hProcess), thread(child.hThread);
  out.Start();
  err.Start();

  ProgramRun run;
  // Far above any run's own time-outs: a program that hangs is killed.
  if (WaitForSingleObject(process.Get(), 60000) == WAIT_OBJECT_0) {
    run.elapsedMs = GetTickCount() - start;
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    run.exitCode = static_cast<long>(code);
  } else {
    // exitCode stays -1 and elapsedMs 0 on this path. TerminateProcess returns before the child is
    // gone, hence the second, bounded wait.
    TerminateProcess(process.Get(), 1);
    WaitForSingleObject(process.Get(), 5000);
  }
  run.out = out.Finish();
  run.err = err.Finish();
  return run;
}

ScratchDir::ScratchDir() {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  // The process id keeps test programs running at once apart, and i steps past names already
  // taken; a different error throws instead of looping on.
  for (unsigned i = 0;; ++i) {
    path_ = std::string(base) + "velbo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(i);
    if (CreateDirectoryA(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make " + path_);
  }
}

// RemoveDirectoryA takes only an empty folder, so the files go first, and the search handle is
// closed before it because an open one can hold the folder.
ScratchDir::~ScratchDir() {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((path_ + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name != "." && name != "..") DeleteFileA((path_ + "\\" + name).c_str());
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(path_.c_str());
}

}  // namespace wintest
