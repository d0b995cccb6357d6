// The Win32 implementation of RunProgram (ProgramRun.h): the program gets no console, its stdout
// and stderr go to pipes, and stdin reads NUL.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "ProgramRun.h"

namespace {

// One argument as the C runtime splits a command line: quoted when it holds a blank or a quote,
// backslashes doubled only before a quote.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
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
    SetHandleInformation(read_.Get(), HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE ChildEnd() const { return write_.Get(); }
  // Once the child has its copy: drains the pipe until the child's end closes.
  void Start() {
    write_.Close();
    reader_ = std::thread([this] {
      char buffer[4096];
      DWORD n = 0;
      while (ReadFile(read_.Get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        text_.append(buffer, n);
    });
  }
  std::string Finish() {
    if (reader_.joinable()) reader_.join();
    return text_;
  }

 private:
  Handle read_, write_;
  std::thread reader_;
  std::string text_;
};

// 100-nanosecond units as milliseconds.
std::chrono::milliseconds Ms(const FILETIME& t) {
  const ULONGLONG units = (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return std::chrono::milliseconds(units / 10000);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      const std::string& workDir) {
  const std::string& program = argv.at(0);
  std::string commandLine = Quoted(program);
  for (std::size_t i = 1; i < argv.size(); ++i) commandLine += " " + Quoted(argv[i]);

  Capture out, err;
  Handle nul(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr));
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
  if (WaitForSingleObject(process.Get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    run.exitCode = static_cast<int>(code);
  } else {
    run.timedOut = true;
    TerminateProcess(process.Get(), 1);
    WaitForSingleObject(process.Get(), 5000);
  }
  run.elapsed = std::chrono::milliseconds(GetTickCount() - start);
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(process.Get(), &created, &exited, &kernel, &user))
    run.cpu = Ms(kernel) + Ms(user);
  run.out = out.Finish();
  run.err = err.Finish();
  return run;
}
