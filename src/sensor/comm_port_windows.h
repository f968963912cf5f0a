#pragma once

// The parts of opening a COM port that depend only on what the driver
// answers, apart from serial_port_windows.cpp so that the unit tests can feed
// them a driver's answers. Windows only.

#include <windows.h>

constexpr DWORD CommQueueSize = 4096;  // bytes asked for each direction

// XON/XOFF characters and limits, set even with XON/XOFF off: the in-box
// serial driver refuses SetCommState with 87 when the two characters are the
// same or a limit exceeds its queue, and some drivers return them as zeros.
constexpr char CommXonChar = 0x11;
constexpr char CommXoffChar = 0x13;
constexpr WORD CommXonLim = CommQueueSize / 8;   // bytes queued at most before XON is sent
constexpr WORD CommXoffLim = CommQueueSize / 8;  // bytes free at least before XOFF is sent
static_assert(CommXonLim + CommXoffLim <= CommQueueSize);

struct LineSettingsT {
  int Baud = 9600;
  int Bits = 8;
  char Parity = 'N';  // 'N', 'E' or 'O'
  int StopBits = 0;   // 0 = one stop bit, 2 = two
  bool SoftFlow = false;
  bool HardFlow = false;
};

// The DCB for SetCommState: what GetCommState returned (fromDriver), with
// every field the program relies on set from line, whatever the driver had.
DCB CommStateFor(const DCB& fromDriver, const LineSettingsT& line);

// True for the answers of a driver that has no modem lines to raise:
// ERROR_INVALID_FUNCTION (1), ERROR_NOT_SUPPORTED (50), ERROR_INVALID_PARAMETER (87).
bool IsNoModemLines(DWORD error);

// The driver calls that prepare an opened port, so that a test can stand in
// for a driver. The program always passes SystemCommDriver.
struct CommDriverT {
  BOOL(WINAPI* SetupComm)(HANDLE, DWORD, DWORD);
  BOOL(WINAPI* EscapeCommFunction)(HANDLE, DWORD);
  BOOL(WINAPI* PurgeComm)(HANDLE, DWORD);
};
extern const CommDriverT SystemCommDriver;

// Asks for CommQueueSize queues (a request: a refusal is ignored), raises
// RTS and DTR (a driver without modem lines is not an error), discards both
// queues. Raises ESynaSerError with the system's number for other failures.
void PrepareCommPort(HANDLE port, const CommDriverT& driver);
