#include "sensor/comm_port_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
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
  EXPECT_LE(static_cast<DWORD>(dcb.XonLim) + dcb.XoffLim, CommQueueSize);
}

TEST(CommState, ZeroedDriverStateBecomesTheSensorLine) {
  ExpectSensorLine(CommStateFor(ZeroedState(), Sensor, CommQueueSize));
}

TEST(CommState, SaturatedDriverStateBecomesTheSensorLine) {
  ExpectSensorLine(CommStateFor(SaturatedState(), Sensor, CommQueueSize));
}

TEST(CommState, ParityStopBitsAndFlowControlFollowTheSettings) {
  const DCB even = CommStateFor(ZeroedState(), {19200, 7, 'E', 2, true, true}, CommQueueSize);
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
  EXPECT_EQ(CommStateFor(ZeroedState(), {9600, 8, 'O', 0, false, false}, CommQueueSize).Parity, ODDPARITY);
}

// A stand-in driver: answers each call with the scripted error (0: success),
// reports the scripted receive queue, and logs the calls in order. Its
// CreateFile keeps the ports it opened held and checks a new open against
// them as Windows checks share modes: each open must share what the other
// asks for, else ERROR_SHARING_VIOLATION.
struct StandInDriver {
  struct OpenT {
    std::string Path;
    DWORD Access = 0;
    DWORD Share = 0;
    DWORD Disposition = 0;
  };
  static inline std::vector<OpenT> Held;

  static inline DWORD SetupError = 0;
  static inline DWORD PropertiesError = 0;
  static inline DWORD SetStateError = 0;
  static inline DWORD EscapeError = 0;
  static inline DWORD PurgeError = 0;
  static inline DWORD GrantedQueue = CommQueueSize;
  static inline std::vector<std::string> Calls;
  static inline DCB StateSet{};

  static BOOL Answer(const char* call, DWORD error) {
    Calls.emplace_back(call);
    if (error == 0) return TRUE;
    SetLastError(error);
    return FALSE;
  }
  static bool Shares(DWORD access, DWORD share) {
    return ((access & GENERIC_READ) == 0 || (share & FILE_SHARE_READ) != 0) &&
           ((access & GENERIC_WRITE) == 0 || (share & FILE_SHARE_WRITE) != 0);
  }
  static HANDLE WINAPI Open(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                            DWORD, HANDLE) {
    for (const OpenT& held : Held) {
      if (held.Path == path && !(Shares(access, held.Share) && Shares(held.Access, share))) {
        Answer("CreateFile", ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
      }
    }
    Held.push_back({path, access, share, disposition});
    Answer("CreateFile", 0);
    return reinterpret_cast<HANDLE>(Held.size());
  }
  static BOOL WINAPI Setup(HANDLE, DWORD, DWORD) { return Answer("SetupComm", SetupError); }
  static BOOL WINAPI Properties(HANDLE, LPCOMMPROP properties) {
    properties->dwCurrentRxQueue = GrantedQueue;
    return Answer("GetCommProperties", PropertiesError);
  }
  static BOOL WINAPI GetState(HANDLE, LPDCB) { return Answer("GetCommState", 0); }
  static BOOL WINAPI SetState(HANDLE, LPDCB dcb) {
    StateSet = *dcb;
    return Answer("SetCommState", SetStateError);
  }
  static BOOL WINAPI Escape(HANDLE, DWORD function) {
    return Answer(function == SETRTS ? "SETRTS" : function == SETDTR ? "SETDTR" : "Escape", EscapeError);
  }
  static BOOL WINAPI Purge(HANDLE, DWORD) { return Answer("PurgeComm", PurgeError); }

  static constexpr CommDriverT Driver{Open, Setup, Properties, GetState, SetState, Escape, Purge};

  struct AnswersT {
    DWORD Setup = 0;
    DWORD Properties = 0;
    DWORD SetState = 0;
    DWORD Escape = 0;
    DWORD Purge = 0;
    DWORD Granted = CommQueueSize;
  };
  explicit StandInDriver(const AnswersT& answers) {
    SetupError = answers.Setup;
    PropertiesError = answers.Properties;
    SetStateError = answers.SetState;
    EscapeError = answers.Escape;
    PurgeError = answers.Purge;
    GrantedQueue = answers.Granted;
    Calls.clear();
    StateSet = DCB{};
    Held.clear();
  }
};

// The error number opening raised (queues asked for, then the port
// configured), or 0.
int OpenError() {
  try {
    RequestCommQueues(INVALID_HANDLE_VALUE, StandInDriver::Driver);
    ConfigureCommPort(INVALID_HANDLE_VALUE, Sensor, StandInDriver::Driver);
  } catch (const ESynaSerError& error) {
    return error.ErrorCode();
  }
  return 0;
}

using CallsT = std::vector<std::string>;

// The state first, then the modem lines and the purge: some drivers reset
// the lines or refuse the purge on a port not yet configured. A refused
// SetCommState stops the opening there.
TEST(CommPortOpen, StateIsSetBeforeTheModemLinesAndThePurge) {
  {
    const StandInDriver driver({});
    EXPECT_EQ(OpenError(), 0);
    EXPECT_EQ(StandInDriver::Calls, (CallsT{"SetupComm", "GetCommProperties", "GetCommState", "SetCommState",
                                            "SETRTS", "SETDTR", "PurgeComm"}));
  }
  {
    const StandInDriver driver({.SetState = ERROR_INVALID_PARAMETER});
    EXPECT_EQ(OpenError(), static_cast<int>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(StandInDriver::Calls.back(), "SetCommState");
  }
}

// The XON/XOFF limits fit the receive queue the driver granted, not the one
// asked for; a driver that cannot say (0, or a failed query) leaves the size
// asked for.
TEST(CommPortOpen, FlowLimitsFitTheQueueTheDriverGranted) {
  const struct {
    DWORD Granted;
    DWORD PropertiesError;
    WORD Limit;
  } cases[] = {
      {4096, 0, 512},
      {1024, 0, 128},
      {64, 0, 8},
      {65536, 0, 8192},
      // The limits are 16-bit: an eighth of a larger queue is cut to 0xFFFF,
      // never wrapped round to a small or zero limit.
      {524288, 0, 0xFFFF},
      {1 << 20, 0, 0xFFFF},
      {0xFFFFFFFF, 0, 0xFFFF},
      {0, 0, CommQueueSize / 8},
      {1024, ERROR_INVALID_FUNCTION, CommQueueSize / 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "granted " << c.Granted << ", query error " << c.PropertiesError);
    const StandInDriver driver({.Properties = c.PropertiesError, .Granted = c.Granted});
    EXPECT_EQ(OpenError(), 0);
    EXPECT_EQ(StandInDriver::StateSet.XonLim, c.Limit);
    EXPECT_EQ(StandInDriver::StateSet.XoffLim, c.Limit);
  }
}

// The error number opening path raised, or 0.
int OpenPortError(const char* path) {
  try {
    OpenCommPort(path, StandInDriver::Driver);
  } catch (const ESynaSerError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// Share mode 0: a second dustlog, or any other program, started on a port
// dustlog holds is refused instead of taking half of its bytes. Wine opens a
// held port all the same, so only the stand-in shows the refusal.
TEST(CommPortOpen, PortIsHeldForThisProgramAlone) {
  const StandInDriver driver({});
  ASSERT_EQ(OpenPortError(R"(\\.\COM5)"), 0);
  ASSERT_EQ(StandInDriver::Held.size(), 1u);
  const StandInDriver::OpenT& open = StandInDriver::Held[0];
  EXPECT_EQ(open.Path, R"(\\.\COM5)");
  EXPECT_EQ(open.Access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
  EXPECT_EQ(open.Share, 0u) << "share mode";
  EXPECT_EQ(open.Disposition, static_cast<DWORD>(OPEN_EXISTING));

  EXPECT_EQ(OpenPortError(R"(\\.\COM5)"), static_cast<int>(ERROR_SHARING_VIOLATION))
      << "a second dustlog on the held port";
  EXPECT_EQ(OpenPortError(R"(\\.\COM6)"), 0) << "another port";
}

// Drivers without modem lines answer 1 (most USB adapters' drivers), 50
// (wine) or 87: the port works all the same.
TEST(CommPortOpen, PortWithoutModemLinesOpens) {
  for (const DWORD error : {ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER}) {
    const StandInDriver driver({.Escape = error});
    EXPECT_EQ(OpenError(), 0) << "EscapeCommFunction failing with " << error;
    EXPECT_EQ(StandInDriver::Calls.back(), "PurgeComm");
  }
}

TEST(CommPortOpen, OtherModemLineFailuresAreRaised) {
  for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED}) {
    const StandInDriver driver({.Escape = error});
    EXPECT_EQ(OpenError(), static_cast<int>(error));
  }
}

// The queue sizes are a request.
TEST(CommPortOpen, RefusedQueueSizesAreNoFailure) {
  for (const DWORD error : {ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION}) {
    const StandInDriver driver({.Setup = error});
    EXPECT_EQ(OpenError(), 0) << "SetupComm failing with " << error;
  }
}

TEST(CommPortOpen, FailedPurgeIsRaisedWithItsNumber) {
  const StandInDriver driver({.Purge = ERROR_GEN_FAILURE});
  EXPECT_EQ(OpenError(), static_cast<int>(ERROR_GEN_FAILURE));
}

TEST(CommPortOpen, OnlyTheThreeNoModemLineAnswersAreIgnored) {
  EXPECT_TRUE(IsNoModemLines(1));
  EXPECT_TRUE(IsNoModemLines(50));
  EXPECT_TRUE(IsNoModemLines(87));
  for (const DWORD other : {0ul, 2ul, 5ul, 21ul, 31ul, 995ul, 1167ul})
    EXPECT_FALSE(IsNoModemLines(other)) << other;
}

}  // namespace
