#include "sensor/comm_port_windows.h"

#include "sensor/sensor_errors.h"

namespace {

// The number read at once, before anything else can change it.
[[noreturn]] void RaiseLastError() {
  const DWORD code = GetLastError();
  throw ESynaSerError(static_cast<int>(code));
}

// Ports without modem lines answer 1, 50 or 87 (wine's pseudo-terminals,
// some virtual and Bluetooth ports, adapters wired for RX and TX only):
// nothing to raise, as on Linux.
void RaiseLine(HANDLE port, DWORD function, const CommDriverT& driver) {
  if (driver.EscapeCommFunction(port, function)) return;
  const DWORD code = GetLastError();
  if (!IsNoModemLines(code)) throw ESynaSerError(static_cast<int>(code));
}

}  // namespace

const CommDriverT SystemCommDriver = {::CreateFileA,  ::SetupComm,    ::GetCommProperties,
                                      ::GetCommState, ::SetCommState, ::EscapeCommFunction,
                                      ::PurgeComm};

bool IsNoModemLines(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER;
}

CommFlowLimitsT CommFlowLimits(DWORD grantedQueue) {
  const DWORD queue = grantedQueue != 0 ? grantedQueue : CommQueueSize;
  // An eighth each: well inside the queue, and both together never more than a quarter of it.
  const DWORD limit = queue / 8 > 0xFFFF ? 0xFFFF : queue / 8;
  return {static_cast<WORD>(limit), static_cast<WORD>(limit)};
}

DCB CommStateFor(const DCB& fromDriver, const LineSettingsT& line, DWORD grantedQueue) {
  DCB dcb = fromDriver;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(line.Baud);
  dcb.ByteSize = static_cast<BYTE>(line.Bits);
  dcb.Parity = line.Parity == 'E' ? EVENPARITY : line.Parity == 'O' ? ODDPARITY : NOPARITY;
  dcb.fParity = dcb.Parity != NOPARITY;
  dcb.StopBits = line.StopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  // Bytes pass untouched: binary, no NUL stripping, no error replacement,
  // and a line error never stops reading until it is cleared.
  dcb.fBinary = TRUE;
  dcb.fNull = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fAbortOnError = FALSE;
  // XON/XOFF only when asked, in both directions; the characters and limits
  // always valid (see CommXonChar).
  dcb.fOutX = line.SoftFlow;
  dcb.fInX = line.SoftFlow;
  dcb.XonChar = CommXonChar;
  dcb.XoffChar = CommXoffChar;
  const CommFlowLimitsT limits = CommFlowLimits(grantedQueue);
  dcb.XonLim = limits.Xon;
  dcb.XoffLim = limits.Xoff;
  // No DSR handshake; CTS/RTS only when asked; DTR and RTS otherwise held on.
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutxCtsFlow = line.HardFlow;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = line.HardFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  return dcb;
}

HANDLE OpenCommPort(const std::string& devicePath, const CommDriverT& driver) {
  // Share mode 0: no other program may open the port while we hold it.
  const HANDLE port = driver.CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) RaiseLastError();
  return port;
}

void RequestCommQueues(HANDLE port, const CommDriverT& driver) {
  // A driver that refuses the sizes keeps its own.
  driver.SetupComm(port, CommQueueSize, CommQueueSize);
}

void ConfigureCommPort(HANDLE port, const LineSettingsT& line, const CommDriverT& driver) {
  // What the driver granted, which a refused or trimmed request makes
  // smaller than what was asked; a driver that cannot say leaves 0.
  COMMPROP properties{};
  properties.wPacketLength = sizeof properties;
  const DWORD granted = driver.GetCommProperties(port, &properties) ? properties.dwCurrentRxQueue : 0;

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!driver.GetCommState(port, &dcb)) RaiseLastError();
  dcb = CommStateFor(dcb, line, granted);
  if (!driver.SetCommState(port, &dcb)) RaiseLastError();

  RaiseLine(port, SETRTS, driver);
  RaiseLine(port, SETDTR, driver);
  if (!driver.PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
    RaiseLastError();
}
