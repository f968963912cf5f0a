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

const CommDriverT SystemCommDriver = {::SetupComm, ::EscapeCommFunction, ::PurgeComm};

bool IsNoModemLines(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER;
}

DCB CommStateFor(const DCB& fromDriver, const LineSettingsT& line) {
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
  dcb.XonLim = CommXonLim;
  dcb.XoffLim = CommXoffLim;
  // No DSR handshake; CTS/RTS only when asked; DTR and RTS otherwise held on.
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutxCtsFlow = line.HardFlow;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = line.HardFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  return dcb;
}

void PrepareCommPort(HANDLE port, const CommDriverT& driver) {
  // The queue sizes are a request: a driver that refuses them keeps its own.
  driver.SetupComm(port, CommQueueSize, CommQueueSize);
  RaiseLine(port, SETRTS, driver);
  RaiseLine(port, SETDTR, driver);
  if (!driver.PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
    RaiseLastError();
}
