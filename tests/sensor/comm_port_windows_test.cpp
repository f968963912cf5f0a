#include "sensor/comm_port_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sensor/sensor_errors.h"

namespace {

// The line dustlog asks for: 9600 8N1, no flow control.
const LineSettingsT Sensor{9600, 8, 'N', 0, false, false};

// What a driver that returns every field as zero hands over, and the
// opposite: one that returns every field and bit set.
DCB ZeroedState() {
  DCB dcb{};
  return dcb;
}

DCB SaturatedState() {
  DCB dcb;
  std::memset(&dcb, 0xFF, sizeof dcb);
  return dcb;
}

// Every field the program relies on, whatever the driver returned. A NUL
// stripped (fNull) would cut bytes out of every frame; wine ignores it, so
// only this test catches it.
void ExpectSensorLine(const DCB& dcb) {
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.fParity, 0u);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fNull, 0u) << "NUL bytes would be stripped";
  EXPECT_EQ(dcb.fErrorChar, 0u);
  EXPECT_EQ(dcb.fAbortOnError, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fDsrSensitivity, 0u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  // What the in-box serial driver checks even with XON/XOFF off.
  EXPECT_EQ(dcb.XonChar, 0x11);
  EXPECT_EQ(dcb.XoffChar, 0x13);
  EXPECT_NE(dcb.XonChar, dcb.XoffChar);
  EXPECT_GT(dcb.XonLim, 0);
  EXPECT_GT(dcb.XoffLim, 0);
  EXPECT_LE(dcb.XonLim, CommQueueSize);
  EXPECT_LE(dcb.XoffLim, CommQueueSize);
  EXPECT_LE(static_cast<DWORD>(dcb.XonLim) + dcb.XoffLim, CommQueueSize);
}

TEST(CommState, ZeroedDriverStateBecomesTheSensorLine) {
  ExpectSensorLine(CommStateFor(ZeroedState(), Sensor));
}

TEST(CommState, SaturatedDriverStateBecomesTheSensorLine) {
  ExpectSensorLine(CommStateFor(SaturatedState(), Sensor));
}

TEST(CommState, ParityStopBitsAndFlowControlFollowTheSettings) {
  const DCB even = CommStateFor(ZeroedState(), {19200, 7, 'E', 2, true, true});
  EXPECT_EQ(even.BaudRate, 19200u);
  EXPECT_EQ(even.ByteSize, 7);
  EXPECT_EQ(even.Parity, EVENPARITY);
  EXPECT_EQ(even.fParity, 1u);
  EXPECT_EQ(even.StopBits, TWOSTOPBITS);
  EXPECT_EQ(even.fOutX, 1u);
  EXPECT_EQ(even.fInX, 1u);
  EXPECT_EQ(even.fOutxCtsFlow, 1u);
  EXPECT_EQ(even.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_EQ(even.fOutxDsrFlow, 0u);
  EXPECT_EQ(even.fNull, 0u);
  EXPECT_EQ(CommStateFor(ZeroedState(), {9600, 8, 'O', 0, false, false}).Parity, ODDPARITY);
}

// A stand-in driver: answers each call with the scripted result and error.
struct StandInDriver {
  static inline DWORD SetupError = 0;
  static inline DWORD EscapeError = 0;
  static inline DWORD PurgeError = 0;
  static inline std::vector<DWORD> Escapes;

  static BOOL Answer(DWORD error) {
    if (error == 0) return TRUE;
    SetLastError(error);
    return FALSE;
  }
  static BOOL WINAPI Setup(HANDLE, DWORD, DWORD) { return Answer(SetupError); }
  static BOOL WINAPI Escape(HANDLE, DWORD function) {
    Escapes.push_back(function);
    return Answer(EscapeError);
  }
  static BOOL WINAPI Purge(HANDLE, DWORD) { return Answer(PurgeError); }

  static constexpr CommDriverT Driver{Setup, Escape, Purge};

  StandInDriver(DWORD setup, DWORD escape, DWORD purge) {
    SetupError = setup;
    EscapeError = escape;
    PurgeError = purge;
    Escapes.clear();
  }
};

// The error number PrepareCommPort raised, or 0.
int PrepareError() {
  try {
    PrepareCommPort(INVALID_HANDLE_VALUE, StandInDriver::Driver);
  } catch (const ESynaSerError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// Drivers without modem lines answer 1 (most USB adapters' drivers), 50
// (wine) or 87: the port works all the same.
TEST(CommPortOpen, PortWithoutModemLinesOpens) {
  for (const DWORD error : {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER}) {
    const StandInDriver driver(0, error, 0);
    EXPECT_EQ(PrepareError(), 0) << "EscapeCommFunction failing with " << error;
    EXPECT_EQ(StandInDriver::Escapes, (std::vector<DWORD>{SETRTS, SETDTR}));
  }
}

TEST(CommPortOpen, OtherModemLineFailuresAreRaised) {
  for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED}) {
    const StandInDriver driver(0, error, 0);
    EXPECT_EQ(PrepareError(), static_cast<int>(error));
  }
}

// The queue sizes are a request.
TEST(CommPortOpen, RefusedQueueSizesAreNoFailure) {
  for (const DWORD error : {ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION}) {
    const StandInDriver driver(error, 0, 0);
    EXPECT_EQ(PrepareError(), 0) << "SetupComm failing with " << error;
  }
}

TEST(CommPortOpen, FailedPurgeIsRaisedWithItsNumber) {
  const StandInDriver driver(0, 0, ERROR_GEN_FAILURE);
  EXPECT_EQ(PrepareError(), static_cast<int>(ERROR_GEN_FAILURE));
}

TEST(CommPortOpen, OnlyTheThreeNoModemLineAnswersAreIgnored) {
  EXPECT_TRUE(IsNoModemLines(1));
  EXPECT_TRUE(IsNoModemLines(50));
  EXPECT_TRUE(IsNoModemLines(87));
  for (const DWORD other : {0ul, 2ul, 5ul, 21ul, 31ul, 995ul, 1167ul})
    EXPECT_FALSE(IsNoModemLines(other)) << other;
}

}  // namespace
