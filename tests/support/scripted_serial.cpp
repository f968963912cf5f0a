/*
 * Bursts wait in a deque until the virtual clock reaches their time; Arrive then moves their bytes
 * into Queue, and Receive drains Queue. Receive applies the scheduled faults in a fixed order: a
 * hang-up throws, silence returns 0, and ignored time-outs return at once. Otherwise, with nothing
 * queued, it jumps the clock to the earliest of the time-out (capped by LongestWait), the next
 * burst, the hang-up and the silence, then checks everything again.
 */
#include "support/scripted_serial.h"

#include <cerrno>
#include <stdexcept>

#include "sensor/sensor_errors.h"

void ScriptedSerial::At(int64_t atMs, std::vector<uint8_t> bytes) {
  Bursts.push_back({atMs, std::move(bytes)});
}

void ScriptedSerial::Arrive() {
  while (!Bursts.empty() && Bursts.front().AtMs <= Clock.NowMs) {
    Queue.insert(Queue.end(), Bursts.front().Bytes.begin(), Bursts.front().Bytes.end());
    Bursts.pop_front();
  }
}

void ScriptedSerial::CheckHangUp() const {
  if (Clock.NowMs >= HangUpMs) throw ESynaSerError(EIO);
}

size_t ScriptedSerial::FutureBytes() const {
  size_t n = 0;
  for (const BurstT& burst : Bursts) n += burst.Bytes.size();
  return n;
}

size_t ScriptedSerial::Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) {
  if (++PollCalls > MaxPollCalls)
    throw std::runtime_error("the reader spins on a device that returns at once");
  CheckHangUp();
  if (Clock.NowMs >= SilentMs) return 0;
  Arrive();
  if (Queue.empty() && Clock.NowMs >= NoWaitMs) return 0;
  if (Queue.empty()) {
    ++WaitCalls;
    // A negative time-out waits 0 ms, which leaves the clock where it is.
    int64_t waitMs = timeoutMs < 0 ? 0 : timeoutMs;
    if (waitMs > LongestWait) waitMs = LongestWait;
    int64_t wakeMs = Clock.NowMs + waitMs;
    if (!Bursts.empty() && Bursts.front().AtMs < wakeMs) wakeMs = Bursts.front().AtMs;
    if (HangUpMs < wakeMs) wakeMs = HangUpMs;
    if (SilentMs < wakeMs) wakeMs = SilentMs;
    Clock.NowMs = wakeMs;
    CheckHangUp();
    if (Clock.NowMs >= SilentMs) return 0;
    Arrive();
    if (Queue.empty()) return 0;
  }
  ++ReadCalls;
  size_t n = 0;
  while (n < max && !Queue.empty()) {
    buffer[n++] = Queue.front();
    Queue.pop_front();
  }
  return n;
}
