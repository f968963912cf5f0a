#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sensor/serial_device.h"
#include "support/virtual_clock.h"

// A serial device that delivers scripted bursts at virtual times. A wait
// advances the virtual clock to the next burst or to its own time-out, so a
// 30-second silence costs nothing. A hang-up can be scheduled too.
class ScriptedSerial final : public SerialDevice {
public:
  explicit ScriptedSerial(VirtualClock& clock) : Clock(clock) {}

  // Bytes arriving together at atMs (monotonic); bursts must be added in time order.
  void At(int64_t atMs, std::vector<uint8_t> bytes);
  // From atMs on, every operation fails as an unplugged device does (EIO).
  void HangUpAt(int64_t atMs) { HangUpMs = atMs; }
  // From atMs on, every read returns nothing at once, the clock standing
  // still, and the device is gone: some Windows drivers answer so for an
  // unplugged device.
  void FallSilentAt(int64_t atMs) { SilentMs = GoneMs = atMs; }
  // From atMs on, a read with nothing queued returns at once, the clock
  // standing still, the device still there: a driver that ignores read
  // time-outs. Bursts still arrive at their times.
  void IgnoreTimeoutsFrom(int64_t atMs) { NoWaitMs = atMs; }
  // From atMs on, the device says it is no longer attached.
  void GoneAt(int64_t atMs) { GoneMs = atMs; }
  // The longest one Receive waits (the Windows port's is 1000 ms).
  void SetLongestWait(int64_t ms) { LongestWait = ms; }

  size_t Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) override;
  int64_t LongestWaitMs() const override { return LongestWait; }
  bool StillPresent() const override {
    ++PresenceChecks;
    return Clock.NowMs < GoneMs;
  }

  // The system calls a terminal device would make for the calls so far.
  int PollCalls = 0;  // one per Receive
  int ReadCalls = 0;  // one per Receive that found bytes
  int WaitCalls = 0;  // Receives that had to sleep: nothing was queued
  mutable int PresenceChecks = 0;
  // A reader that keeps reading while the clock stands still would never
  // end: past this many Receives, the device fails the test instead.
  static constexpr int MaxPollCalls = 1'000'000;
  size_t Pending() const { return Queue.size() + FutureBytes(); }

private:
  struct BurstT {
    int64_t AtMs;
    std::vector<uint8_t> Bytes;
  };
  void Arrive();
  void CheckHangUp() const;
  size_t FutureBytes() const;

  VirtualClock& Clock;
  std::deque<BurstT> Bursts;
  std::deque<uint8_t> Queue;  // arrived, not yet read
  int64_t HangUpMs = INT64_MAX;
  int64_t SilentMs = INT64_MAX;
  int64_t NoWaitMs = INT64_MAX;
  int64_t GoneMs = INT64_MAX;
  int64_t LongestWait = INT64_MAX;
};
