#include <numeric>

#include "device/Velbo.h"
#include "serial/MiniCom.h"

namespace {
constexpr std::uint8_t kFrameStart = 0x00;
constexpr std::uint8_t kMaxReplySize = 200;  // net number, command, data and checksum
constexpr std::uint8_t kMinReplySize = 3;    // net number, command and checksum
constexpr int kFreshCmd = 0xA0;              // a Packet's cmd until a reply has passed every check
constexpr DWORD kPauseBeforeRequestMs = 1;
constexpr std::uint32_t kPurgeBoth = PURGE_TXCLEAR | PURGE_RXCLEAR;

std::uint8_t Checksum(std::vector<std::uint8_t>::const_iterator first,
                      std::vector<std::uint8_t>::const_iterator last) {
  return static_cast<std::uint8_t>(std::accumulate(first, last, 0u));
}
}  // namespace

CVelbo::CVelbo()
    : m_Version(0),
      m_bLog(false),
      m_LogFile("Velbo7T.log"),
      m_NetNum(0),
      m_pCom(nullptr),
      m_bNoIO(false) {}

// The port is borrowed: whoever attached it closes it.
CVelbo::~CVelbo() = default;

void CVelbo::SetPort(CMiniCom* port) { m_pCom = port; }

void CVelbo::SetupPort(int baud) {
  const DWORD speed = baud == 57600 ? CBR_57600 : CBR_9600;
  if (m_pObserver) m_pObserver->OnSetupPort(static_cast<int>(speed));
  if (!m_pCom) return;  // nothing attached: nothing to set up, as with a closed port

  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  m_pCom->GetState(dcb);
  dcb.BaudRate = speed;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  dcb.EvtChar = 0;
  m_pCom->SetState(dcb);

  // A read of k bytes gives up after 100 + 50 k ms, or 50 ms after a byte when the next stalls.
  COMMTIMEOUTS timeouts{};
  m_pCom->GetTimeouts(timeouts);
  timeouts.ReadIntervalTimeout = 50;
  timeouts.ReadTotalTimeoutMultiplier = 50;
  timeouts.ReadTotalTimeoutConstant = 100;
  timeouts.WriteTotalTimeoutMultiplier = 1;
  timeouts.WriteTotalTimeoutConstant = 1;
  m_pCom->SetTimeouts(timeouts);

  m_pCom->Purge(kPurgeBoth);
  m_pCom->Escape(CLRDTR);
}

void CVelbo::sendPacket(std::uint8_t cmd, std::vector<std::uint8_t>& payload) {
  Sleep(kPauseBeforeRequestMs);
  const auto size = static_cast<std::uint8_t>(payload.size() + 3);
  payload.insert(payload.begin(), {kFrameStart, size, m_NetNum, cmd});
  payload.push_back(Checksum(payload.begin() + 2, payload.end()));
  if (m_bNoIO || !m_pCom) return;

  // Whatever is left of an earlier, failed reply goes here.
  m_pCom->Purge(kPurgeBoth);
  m_pCom->Write(payload.data(), static_cast<std::uint32_t>(payload.size()));
}

void CVelbo::sendPacket(std::uint8_t cmd) {
  std::vector<std::uint8_t> payload;
  sendPacket(cmd, payload);
}

void CVelbo::getPacket(Packet& pack) {
  pack.cmd = kFreshCmd;
  // ctrlbuf and the diagnostics' words ("ERROR ks": the checksum) are the protocol's own.
  std::uint8_t ctrlbuf[2] = {0, 0};
  if (!m_bNoIO && m_pCom) {
    m_pCom->Read(ctrlbuf, 2);
    if (ctrlbuf[0] != kFrameStart)
      throw EVelbo(*this, EVelbo::Reason::NotAFrame, "CVelbo::getPacket: ctrlbuf[0]!=0");
    if (ctrlbuf[1] > kMaxReplySize)
      throw EVelbo(*this, EVelbo::Reason::NotAFrame, "CVelbo::getPacket: size packet>200");
  }
  const std::uint8_t size = ctrlbuf[1];
  // Without room for net number, command and checksum there is nothing to check or hand back.
  if (size < kMinReplySize)
    throw EVelbo(*this, EVelbo::Reason::NotAFrame, "CVelbo::getPacket: size packet<3");

  pack.data.assign(size, 0);
  if (!m_bNoIO && m_pCom) m_pCom->Read(pack.data.data(), size);

  if (Checksum(pack.data.begin(), pack.data.end() - 1) != pack.data.back())
    throw EVelbo(*this, EVelbo::Reason::BadChecksum, "CVelbo::getPacket: ERROR ks");
  if (m_NetNum != 0 && pack.data[0] != m_NetNum)
    throw EVelbo(*this, EVelbo::Reason::OtherNetNumber, "CVelbo::getPacket: ERROR m_NetNum");

  pack.cmd = pack.data[1];
  pack.data.pop_back();
  pack.data.erase(pack.data.begin(), pack.data.begin() + 2);
}
