#pragma once

// The parts of opening a COM port that depend only on what the driver
// answers, apart from serial_port_windows.cpp so that the unit tests can feed
// them a driver's answers. Windows only.

#include <windows.h>

#include <string>

constexpr DWORD CommQueueSize = 4096;  // bytes asked for each direction

// XON/XOFF characters and limits, set even with XON/XOFF off: the in-box
// serial driver refuses SetCommState with 87 when the two characters are the
// same or a limit exceeds its receive queue, and some drivers return them as
// zeros.
constexpr char CommXonChar = 0x11;
constexpr char CommXoffChar = 0x13;

struct CommFlowLimitsT {
  WORD Xon = 0;   // bytes queued at most before XON is sent
  WORD Xoff = 0;  // bytes free at least before XOFF is sent
};

// The limits for the receive queue the driver granted (GetCommProperties),
// which may be smaller than the one asked for; 0 when the driver does not
// say, and then the size asked for is all there is to go by.
CommFlowLimitsT CommFlowLimits(DWORD grantedQueue);

struct LineSettingsT {
  int Baud = 9600;
  int Bits = 8;
  char Parity = 'N';  // 'N', 'E' or 'O'
  int StopBits = 0;   // 0 = one stop bit, 2 = two
  bool SoftFlow = false;
  bool HardFlow = false;
};

// The DCB for SetCommState: what GetCommState returned (fromDriver), with
// every field the program relies on set from line, whatever the driver had,
// and XON/XOFF limits that fit the receive queue granted (CommFlowLimits).
DCB CommStateFor(const DCB& fromDriver, const LineSettingsT& line, DWORD grantedQueue);

// True for the answers of a driver that has no modem lines to raise:
// ERROR_INVALID_FUNCTION (1), ERROR_NOT_SUPPORTED (50), ERROR_INVALID_PARAMETER (87).
bool IsNoModemLines(DWORD error);

// The driver calls that open and prepare a port, so that a test can stand in
// for a driver. The program always passes SystemCommDriver.
struct CommDriverT {
  HANDLE(WINAPI* CreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* SetupComm)(HANDLE, DWORD, DWORD);
  BOOL(WINAPI* GetCommProperties)(HANDLE, LPCOMMPROP);
  BOOL(WINAPI* GetCommState)(HANDLE, LPDCB);
  BOOL(WINAPI* SetCommState)(HANDLE, LPDCB);
  BOOL(WINAPI* EscapeCommFunction)(HANDLE, DWORD);
  BOOL(WINAPI* PurgeComm)(HANDLE, DWORD);
};
extern const CommDriverT SystemCommDriver;

// Opens the port for reading and writing, held for this program alone: no
// other program may open it while it is held. Raises ESynaSerError with the
// system's number for a failure.
HANDLE OpenCommPort(const std::string& devicePath, const CommDriverT& driver);

// Asks for CommQueueSize queues; a request: a refusal is ignored.
void RequestCommQueues(HANDLE port, const CommDriverT& driver);

// In the order drivers expect: the line settings (limits fitted to the
// queue granted), then RTS and DTR raised (a driver without modem lines is
// not an error), then both queues discarded. Raises ESynaSerError with the
// system's number for a failure.
void ConfigureCommPort(HANDLE port, const LineSettingsT& line, const CommDriverT& driver);
