#include "sensor/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sensor/sensor_errors.h"
#include "sim_frames.h"
#include "support/scripted_serial.h"

namespace {

constexpr int64_t TimeoutMs = 30'000;  // Timeout in ms

std::vector<uint8_t> Bytes(const FrameBytesT& frame) { return {frame.begin(), frame.end()}; }

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A frame whose length word is wrong but whose checksum matches its bytes.
FrameBytesT FrameWithLength(uint16_t frameLen) {
  PacketT packet = SamplePacket(1);
  packet.FrameLen = frameLen;
  return EncodeFrame(packet);
}

struct ReaderFixture : ::testing::Test {
  VirtualClock clock;
  ScriptedSerial device{clock};
  TBlockSerial serial{device};

  // Each byte in its own burst, gapMs apart, the first at firstMs.
  void Trickle(const std::vector<uint8_t>& bytes, int64_t firstMs, int64_t gapMs) {
    for (size_t i = 0; i < bytes.size(); ++i)
      device.At(firstMs + static_cast<int64_t>(i) * gapMs, {bytes[i]});
  }
};

TEST_F(ReaderFixture, AllZeroFrameHasChecksum00AB) {
  device.At(0, {0x42, 0x4D, 0x00, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xAB});
  PacketT expected = MakePacket({});
  EXPECT_EQ(expected.Checksum, 0x00AB);
  EXPECT_EQ(GetPacket(serial, clock), expected);
}

TEST_F(ReaderFixture, FieldsAreBigEndianAndChecksumIsA16BitSum) {
  // Nearly all bytes 0xFF: the sum 0x1896 needs its high byte, and each word its byte order.
  const PacketT sent = MakePacket(
      {0xFFFF, 0x0102, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
      0xFFFF);
  device.At(0, Bytes(EncodeFrame(sent)));
  const PacketT got = GetPacket(serial, clock);
  EXPECT_EQ(got, sent);
  EXPECT_EQ(got.PM25Std, 0x0102);
  EXPECT_EQ(got.Checksum, 0x1896);
}

TEST_F(ReaderFixture, WholeQueuedFrameIsReturnedWithoutWaitingForTheNext) {
  const PacketT sent = SamplePacket(3);
  device.At(0, Bytes(EncodeFrame(sent)));
  device.At(1000, Bytes(EncodeFrame(SamplePacket(4))));
  EXPECT_EQ(GetPacket(serial, clock), sent);
  EXPECT_EQ(clock.NowMs, 0);
  EXPECT_EQ(device.WaitCalls, 0);
}

// Bytes before a start pair are skipped; a 0x42 where 0x4D was expected may
// itself be the first start byte. Exactly prefix + one frame is consumed.
TEST_F(ReaderFixture, FrameSearchSkipsGarbageBeforeTheStartPair) {
  const std::vector<std::vector<uint8_t>> prefixes = {
      {},
      {0x00},
      {0x4D},
      {0x42},
      {0x42, 0x42},
      {0x42, 0x42, 0x42},
      {0x4D, 0x42},
      {0x42, 0x00},
      {0x4D, 0x4D},
      {0x42, 0x00, 0x4D},
      {0x00, 0x42, 0x4C, 0x4D, 0xFF},
  };
  const PacketT sent = SamplePacket(5);
  const PacketT next = SamplePacket(6);
  for (const std::vector<uint8_t>& prefix : prefixes) {
    SCOPED_TRACE(::testing::PrintToString(prefix));
    VirtualClock caseClock;
    ScriptedSerial caseDevice{caseClock};
    TBlockSerial caseSerial{caseDevice};
    caseDevice.At(0, Concat(Concat(prefix, Bytes(EncodeFrame(sent))), Bytes(EncodeFrame(next))));
    EXPECT_EQ(GetPacket(caseSerial, caseClock), sent);
    EXPECT_EQ(caseSerial.Held(), FrameBytes);
    EXPECT_EQ(GetPacket(caseSerial, caseClock), next);
  }
}

// Reading starts mid-frame; the cut frame ends in 0x42 (its checksum low byte),
// directly followed by the next frame: 0x42 0x42 0x4D must not lose that frame.
TEST_F(ReaderFixture, FrameAfterATailEndingIn42IsFound) {
  const PacketT cut = MakePacket({0x0097});
  ASSERT_EQ(cut.Checksum & 0xFF, 0x42);
  const FrameBytesT cutBytes = EncodeFrame(cut);
  const PacketT sent = SamplePacket(7);
  for (int start : {5, 30, 31}) {
    SCOPED_TRACE(start);
    VirtualClock caseClock;
    ScriptedSerial caseDevice{caseClock};
    TBlockSerial caseSerial{caseDevice};
    caseDevice.At(0, Concat({cutBytes.begin() + start, cutBytes.end()}, Bytes(EncodeFrame(sent))));
    EXPECT_EQ(GetPacket(caseSerial, caseClock), sent);
    EXPECT_EQ(caseDevice.Pending() + static_cast<size_t>(caseSerial.Held()), 0u);
  }
}

TEST_F(ReaderFixture, WrongFrameLenRaisesAfterFourBytesLeavingTheRestUnread) {
  for (uint16_t frameLen : {uint16_t{0}, uint16_t{27}, uint16_t{29}, uint16_t{0x1C00}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(frameLen);
    VirtualClock caseClock;
    ScriptedSerial caseDevice{caseClock};
    TBlockSerial caseSerial{caseDevice};
    const FrameBytesT frame = FrameWithLength(frameLen);
    // One byte per millisecond: what is still pending is exactly what was not read.
    for (int i = 0; i < FrameBytes; ++i) caseDevice.At(i, {frame[i]});
    const PacketT before = SamplePacket(9);
    PacketT packet = before;
    EXPECT_THROW(packet = GetPacket(caseSerial, caseClock), EFrameLen);
    EXPECT_EQ(packet, before);
    EXPECT_EQ(caseSerial.Held(), 0);
    EXPECT_EQ(caseDevice.Pending(), size_t{FrameBytes - 4});
    EXPECT_EQ(GetByte(caseSerial, caseClock), frame[4]);
  }
}

TEST_F(ReaderFixture, WrongFrameLenInAWholeBurstKeepsTheRestHeld) {
  const FrameBytesT frame = FrameWithLength(27);
  device.At(0, Bytes(frame));
  EXPECT_THROW(GetPacket(serial, clock), EFrameLen);
  EXPECT_EQ(serial.Held(), FrameBytes - 4);
  EXPECT_EQ(GetByte(serial, clock), frame[4]);
}

// A corrupt frame is read to its end, so the next frame is read intact.
TEST_F(ReaderFixture, WrongChecksumRaisesOnlyAfterAll32Bytes) {
  struct CorruptionT {
    const char* Name;
    int Offset;
    uint8_t Xor;
  };
  const CorruptionT corruptions[] = {
      {"checksum low byte", 31, 0x01},
      {"checksum high byte", 30, 0x01},
      {"measurement byte", 9, 0x10},
      {"filler byte", 29, 0x80},
  };
  const PacketT next = SamplePacket(2);
  for (const CorruptionT& corruption : corruptions) {
    SCOPED_TRACE(corruption.Name);
    VirtualClock caseClock;
    ScriptedSerial caseDevice{caseClock};
    TBlockSerial caseSerial{caseDevice};
    FrameBytesT bad = EncodeFrame(SamplePacket(1));
    bad[corruption.Offset] ^= corruption.Xor;
    caseDevice.At(0, Concat(Bytes(bad), Bytes(EncodeFrame(next))));
    const PacketT before = SamplePacket(9);
    PacketT packet = before;
    EXPECT_THROW(packet = GetPacket(caseSerial, caseClock), EChecksum);
    EXPECT_EQ(packet, before);
    EXPECT_EQ(caseSerial.Held(), FrameBytes);
    EXPECT_EQ(GetPacket(caseSerial, caseClock), next);
  }
}

TEST_F(ReaderFixture, GetByteReturnsHeldAndQueuedBytesAtOnce) {
  clock.NowMs = 7000;
  device.At(0, {0x11, 0x22});
  EXPECT_EQ(GetByte(serial, clock), 0x11);  // queued
  EXPECT_EQ(GetByte(serial, clock), 0x22);  // held
  EXPECT_EQ(clock.NowMs, 7000);
  EXPECT_EQ(device.WaitCalls, 0);
}

TEST_F(ReaderFixture, GetByteToleratesSilenceJustUnder30Seconds) {
  clock.NowMs = 5000;  // the allowance runs from the call, not from zero
  device.At(5000 + TimeoutMs - 1, {0x5A});
  EXPECT_EQ(GetByte(serial, clock), 0x5A);
  EXPECT_EQ(clock.NowMs, 5000 + TimeoutMs - 1);
  EXPECT_LE(device.WaitCalls, 2);
}

// Empty bursts wake the reader without data: 29.999 s is still 29 whole seconds.
TEST_F(ReaderFixture, GetByteTruncatesElapsedTimeToWholeSeconds) {
  device.At(TimeoutMs - 500, {});
  device.At(TimeoutMs - 1, {});
  device.At(TimeoutMs + 100, {0x5A});
  EXPECT_THROW(GetByte(serial, clock), ETimeout);
  EXPECT_EQ(clock.NowMs, TimeoutMs);
  EXPECT_EQ(device.WaitCalls, 3);
}

TEST_F(ReaderFixture, GetByteRaisesETimeoutAfter30SecondsWithoutSpinning) {
  clock.NowMs = 5000;
  device.At(5000 + TimeoutMs + 500, {0x5A});
  EXPECT_THROW(GetByte(serial, clock), ETimeout);
  EXPECT_EQ(clock.NowMs, 5000 + TimeoutMs);
  EXPECT_LE(device.WaitCalls, 2);  // a 10 ms polling loop would make 3000
  EXPECT_EQ(device.Pending(), 1u);
}

TEST_F(ReaderFixture, AllowanceIsPerByteSoASlowFrameNeverTimesOut) {
  const PacketT sent = SamplePacket(8);
  Trickle(Bytes(EncodeFrame(sent)), 20'000, 20'000);
  EXPECT_EQ(GetPacket(serial, clock), sent);
  EXPECT_EQ(clock.NowMs, 20'000 * FrameBytes);
}

TEST_F(ReaderFixture, HeldBytesComeFirstAndInOrder) {
  const FrameBytesT first = EncodeFrame(SamplePacket(1));
  const FrameBytesT second = EncodeFrame(SamplePacket(2));
  // The second frame is split: its head arrives with the first frame.
  device.At(0, Concat(Bytes(first), {second.begin(), second.begin() + 10}));
  device.At(1000, {second.begin() + 10, second.end()});
  EXPECT_EQ(GetPacket(serial, clock), SamplePacket(1));
  EXPECT_EQ(clock.NowMs, 0);
  EXPECT_EQ(GetPacket(serial, clock), SamplePacket(2));
  EXPECT_EQ(clock.NowMs, 1000);
}

TEST_F(ReaderFixture, BurstOfFramesIsOneReadAndDeliveredWhileTheSensorIsSilent) {
  std::vector<uint8_t> burst;
  for (uint32_t seq = 0; seq < 5; ++seq) burst = Concat(burst, Bytes(EncodeFrame(SamplePacket(seq))));
  device.At(0, burst);
  for (uint32_t seq = 0; seq < 5; ++seq) EXPECT_EQ(GetPacket(serial, clock), SamplePacket(seq));
  EXPECT_EQ(device.ReadCalls, 1);
  EXPECT_EQ(device.WaitCalls, 0);
  EXPECT_EQ(clock.NowMs, 0);
  EXPECT_THROW(GetPacket(serial, clock), ETimeout);
  EXPECT_EQ(clock.NowMs, TimeoutMs);
}

// A sensor sends one frame a second, each in one burst: the reader sleeps in
// one poll per frame and takes the frame in one read, never asking the queue
// size before or after.
TEST_F(ReaderFixture, FramesArrivingOneBurstEachCostOnePollAndOneRead) {
  constexpr int Frames = 5;
  for (uint32_t seq = 0; seq < Frames; ++seq)
    device.At(500 + seq * 1000, Bytes(EncodeFrame(SamplePacket(seq))));
  for (uint32_t seq = 0; seq < Frames; ++seq) EXPECT_EQ(GetPacket(serial, clock), SamplePacket(seq));
  EXPECT_EQ(device.PollCalls, Frames);
  EXPECT_EQ(device.ReadCalls, Frames);
  EXPECT_EQ(clock.NowMs, 500 + (Frames - 1) * 1000);
}

TEST_F(ReaderFixture, RecvByteWaitsForAByteThenRaises9997) {
  device.At(20, {0x33});
  EXPECT_EQ(serial.RecvByte(50), 0x33);
  EXPECT_EQ(clock.NowMs, 20);
  try {
    serial.RecvByte(50);
    FAIL() << "no ESynaSerError";
  } catch (const ESynaSerError& error) {
    EXPECT_EQ(error.ErrorCode(), 9997);
    EXPECT_STREQ(error.Message(), "Communication error 9997: Timeout during operation");
  }
  EXPECT_EQ(clock.NowMs, 70);
}

TEST_F(ReaderFixture, HangUpRaisesESynaSerErrorAtOnce) {
  const FrameBytesT frame = EncodeFrame(SamplePacket(1));
  device.At(0, {frame.begin(), frame.begin() + 10});
  device.HangUpAt(500);
  try {
    GetPacket(serial, clock);
    FAIL() << "no ESynaSerError";
  } catch (const ESynaSerError& error) {
    EXPECT_EQ(error.ErrorCode(), EIO);
    EXPECT_STREQ(error.Message(), ESynaSerError(EIO).Message());
  }
  EXPECT_EQ(clock.NowMs, 500);
}

// Some Windows drivers report an unplugged device only as reads that return
// nothing at once: the reader counts ten such reads in a row as the device
// gone, instead of spinning for the 30-second allowance.
TEST_F(ReaderFixture, ReadsThatReturnNothingAtOnceAreAVanishedDevice) {
  const FrameBytesT frame = EncodeFrame(SamplePacket(1));
  device.At(0, {frame.begin(), frame.begin() + 10});
  device.FallSilentAt(200);
  try {
    GetPacket(serial, clock);
    FAIL() << "no ESynaSerError";
  } catch (const ESynaSerError& error) {
    EXPECT_EQ(error.ErrorCode(), VanishedDeviceCode);
  }
  // The read that found the ten bytes, the one the silence cut short after
  // 200 ms (a real wait), then ten empty ones at once.
  EXPECT_EQ(device.PollCalls, 1 + 1 + 10);
  EXPECT_EQ(clock.NowMs, 200);
}

// Some drivers (virtual, Bluetooth, clones) ignore read time-outs while their
// device is there: the reader asks, then waits each read out itself, a
// little at a time, so such a driver costs neither the run nor the CPU and
// bytes arriving meanwhile are taken soon after. Silence still ends in a
// time-out after the whole allowance.
TEST_F(ReaderFixture, EarlyEmptyReadsOfADeviceStillThereAreWaitedOut) {
  const FrameBytesT frame = EncodeFrame(SamplePacket(4));
  device.IgnoreTimeoutsFrom(0);
  device.At(0, {frame.begin(), frame.begin() + 10});
  device.At(20'000, {frame.begin() + 10, frame.end()});
  EXPECT_EQ(GetPacket(serial, clock), SamplePacket(4));
  EXPECT_GE(clock.NowMs, 20'000);
  EXPECT_LE(clock.NowMs, 20'100);
  EXPECT_GT(device.PresenceChecks, 0);
  // At most about ten reads a second: the driver is not spun.
  EXPECT_LE(device.PollCalls, 20 + 20'000 / 100);

  const int pollsBefore = device.PollCalls;
  EXPECT_THROW(GetByte(serial, clock), ETimeout);
  EXPECT_EQ(clock.NowMs - 20'000, TimeoutMs);
  EXPECT_LE(device.PollCalls - pollsBefore, 20 + TimeoutMs / 100);
}

// The same driver whose device then goes: the run ends soon after, with the
// vanished-device error, not after the allowance.
TEST_F(ReaderFixture, DeviceThatIgnoresTimeOutsAndGoesEndsTheRunSoonAfter) {
  device.IgnoreTimeoutsFrom(0);
  device.GoneAt(5'000);
  try {
    GetByte(serial, clock);
    FAIL() << "no ESynaSerError";
  } catch (const ESynaSerError& error) {
    EXPECT_EQ(error.ErrorCode(), VanishedDeviceCode);
  }
  EXPECT_GE(clock.NowMs, 5'000);
  EXPECT_LE(clock.NowMs, 5'100);
}

// A port that cuts every wait to a second (the Windows one) still gives a
// silent sensor its whole allowance: each empty read took its full time.
TEST_F(ReaderFixture, ReadsCutToTheirLongestWaitAreNotAVanishedDevice) {
  device.SetLongestWait(1000);
  device.At(TimeoutMs - 500, Bytes(EncodeFrame(SamplePacket(2))));
  EXPECT_EQ(GetPacket(serial, clock), SamplePacket(2));
  EXPECT_EQ(device.PollCalls, 30);
  EXPECT_THROW(GetByte(serial, clock), ETimeout);
}

// Early empty reads count only in a row: nine of them between reads that
// took their whole time-out leave the silent sensor its allowance.
class StutteringDevice final : public SerialDevice {
public:
  explicit StutteringDevice(VirtualClock& clock) : Clock(clock) {}
  size_t Receive(uint8_t*, size_t, int64_t timeoutMs) override {
    if (++Calls % 10 == 0) Clock.Advance(timeoutMs);
    return 0;
  }
  int Calls = 0;

private:
  VirtualClock& Clock;
};

TEST(FrameReaderVanishing, EarlyEmptyReadsCountOnlyInARow) {
  VirtualClock clock;
  StutteringDevice device(clock);
  TBlockSerial serial(device);
  EXPECT_THROW(GetByte(serial, clock), ETimeout);
  EXPECT_EQ(device.Calls, 10);
  EXPECT_EQ(clock.NowMs, TimeoutMs);
}

}  // namespace

namespace {

// A device that says it is gone, whose reads take scripted times: Lead once,
// then Cycle over and over. A read takes TakesMs (Whole: its whole wait) and
// returns Bytes bytes of garbage. Only the early-empty rule stands between
// its empty reads and the vanished-device error.
class PacedDevice final : public SerialDevice {
public:
  static constexpr int64_t Whole = -1;
  struct ReadT {
    int64_t TakesMs;
    size_t Bytes = 0;
  };

  PacedDevice(VirtualClock& clock, std::vector<ReadT> lead, std::vector<ReadT> cycle, int64_t longestWaitMs)
      : Clock(clock), Lead(std::move(lead)), Cycle(std::move(cycle)), LongestWait(longestWaitMs) {}

  size_t Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) override {
    const ReadT& read = Calls < Lead.size() ? Lead[Calls] : Cycle[(Calls - Lead.size()) % Cycle.size()];
    ++Calls;
    Clock.Advance(read.TakesMs == Whole ? std::min(timeoutMs, LongestWait) : read.TakesMs);
    const size_t n = std::min(read.Bytes, max);
    std::memset(buffer, 0, n);
    return n;
  }
  int64_t LongestWaitMs() const override { return LongestWait; }

private:
  VirtualClock& Clock;
  std::vector<ReadT> Lead;
  std::vector<ReadT> Cycle;
  size_t Calls = 0;
  int64_t LongestWait;
};

// How a read ended GetPacket: ETimeout, or the error code of ESynaSerError.
constexpr int TimedOut = -1;

int PacketEnd(PacedDevice& device, VirtualClock& clock) {
  TBlockSerial serial(device);
  try {
    GetPacket(serial, clock);
  } catch (const ETimeout&) {
    return TimedOut;
  } catch (const ESynaSerError& error) {
    return error.ErrorCode();
  }
  ADD_FAILURE() << "a packet from garbage";
  return 0;
}

// An empty read counts as early only when it is back within 5 ms although
// it was to wait long: 4 ms is early, 5 and 6 ms are not.
TEST(FrameReaderVanishing, EarlyMeansBackWithinFiveMilliseconds) {
  const struct {
    int64_t TakesMs;
    int Ending;
    int64_t EndMs;
  } cases[] = {
      {4, VanishedDeviceCode, 10 * 4},
      {5, TimedOut, TimeoutMs},
      {6, TimedOut, TimeoutMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.TakesMs);
    VirtualClock clock;
    PacedDevice device(clock, {}, {{c.TakesMs}}, INT64_MAX);
    EXPECT_EQ(PacketEnd(device, clock), c.Ending);
    EXPECT_EQ(clock.NowMs, c.EndMs);
  }
}

// Nine early empty reads, then one that took its whole (one-second) wait or
// one that brought bytes, over and over: the count starts again after each,
// so the silence ends in a time-out, never in the vanished-device error.
TEST(FrameReaderVanishing, ReadsThatWaitedOrBroughtBytesStartTheCountAgain) {
  using ReadT = PacedDevice::ReadT;
  const std::vector<ReadT> nineEarly(9, ReadT{0});
  auto then = [&nineEarly](ReadT last) {
    std::vector<ReadT> reads = nineEarly;
    reads.push_back(last);
    return reads;
  };
  std::vector<ReadT> bursts;
  for (int i = 0; i < 3; ++i) {
    const std::vector<ReadT> run = then({0, 2});
    bursts.insert(bursts.end(), run.begin(), run.end());
  }
  const struct {
    const char* Name;
    std::vector<ReadT> Lead;
  } cases[] = {
      {"a full-length read", {}},
      {"a burst of bytes", bursts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    VirtualClock clock;
    PacedDevice device(clock, c.Lead, then({PacedDevice::Whole}), 1000);
    EXPECT_EQ(PacketEnd(device, clock), TimedOut);
    EXPECT_EQ(clock.NowMs, TimeoutMs);
  }
}

}  // namespace
