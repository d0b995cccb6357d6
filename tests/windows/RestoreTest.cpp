// What a port is left with: the line settings it had before a CMiniCom opened it come back at the
// close, and velbo7t-check.exe leaves the line as it found it. (Ctrl+C in the middle of a check:
// ctrl-c.sh.)
#include <gtest/gtest.h>

#include <string>

#include "CheckProgram.h"
#include "TestPort.h"

namespace {

// The port's own handle, outside CMiniCom, to set and read the line as another program would.
class RawPort {
 public:
  RawPort()
      : handle_(CreateFileA(CMiniCom::DeviceName(wintest::TestCom()).c_str(),
                            GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~RawPort() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A line no check sets: 4800 baud, two stop bits, XON/XOFF both ways. (A pseudo-terminal holds
// no data bits or parity of its own: the kernel keeps it at 8N.)
void SetForeignLine() {
  RawPort port;
  ASSERT_NE(port.Get(), INVALID_HANDLE_VALUE);
  DCB dcb = wintest::LineSettings(port.Get());
  ASSERT_NE(dcb.DCBlength, 0u);
  dcb.BaudRate = 4800;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutX = 1;
  dcb.fInX = 1;
  ASSERT_TRUE(SetCommState(port.Get(), &dcb)) << GetLastError();
}

void ExpectForeignLine() {
  RawPort port;
  ASSERT_NE(port.Get(), INVALID_HANDLE_VALUE);
  const DCB dcb = wintest::LineSettings(port.Get());
  EXPECT_EQ(dcb.BaudRate, 4800u);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_EQ(dcb.fOutX, 1u);
  EXPECT_EQ(dcb.fInX, 1u);
}

TEST(SilentLine_Restore, TheCloseGivesTheLineTheSettingsItHadAtTheOpen) {
  SetForeignLine();
  {
    wintest::RegisterLine line;
    line.device.SetupPort(57600);
    EXPECT_EQ(wintest::LineSettings(line.com.m_hPort).BaudRate, 57600u) << "nothing was set up";
    EXPECT_EQ(wintest::LineSettings(line.com.m_hPort).StopBits, ONESTOPBIT);
  }
  ExpectForeignLine();
}

TEST(SilentLine_Restore, TheCheckProgramLeavesTheLineAsItFoundIt) {
  SetForeignLine();
  const auto run = wintest::RunCheckProgram({std::to_string(wintest::TestCom())});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ExpectForeignLine();
}

}  // namespace
