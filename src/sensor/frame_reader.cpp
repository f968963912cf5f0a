#include "sensor/frame_reader.h"

#include "sensor/sensor_errors.h"
#include "sensor/wait_slice.h"

namespace {

constexpr int RecvWait = 50;  // milliseconds; never reached, a byte is ready
constexpr int64_t TimeoutMs = int64_t{Timeout} * 1000;

// Some Windows drivers report an unplugged device only as reads that return
// nothing at once; others (some virtual, Bluetooth and clone drivers) return
// that way whenever nothing is queued, the device still there. Ten empty reads
// in a row, each back within EarlyReturnMs although it was to wait at least
// four times as long, make the reader ask the device whether it is still
// attached. The bound is absolute, not a share of the wait: a read that
// honours its time-out never comes back that soon, while one whose wait was
// shortened (libfaketime shortens poll's) still takes a real while.
constexpr int MaxEarlyEmptyReads = 10;
constexpr int64_t EarlyReturnMs = 5;
// Longest the reader waits out an early read of a device still there:
// bytes that arrive meanwhile wait at most this long, and the driver is
// asked about ten times a second.
constexpr int64_t EarlyReadSleepMs = 100;

}  // namespace

uint8_t GetByte(TBlockSerial& ComCB, Clock& clock) {
  // Most bytes are already held: return them without reading the clock.
  if (ComCB.Held() == 0) {
    // Sleep in the system until a burst arrives or the allowance is used up;
    // an early wake-up without data just waits for the rest.
    const int64_t timer = clock.MonotonicMs();
    int64_t now = timer;
    int earlyEmpty = 0;
    for (;;) {
      const int64_t waitMs = WaitSliceMs(TimeoutMs - (now - timer));
      if (ComCB.Refill(waitMs)) break;
      const int64_t before = now;
      now = clock.MonotonicMs();
      if (SecondsBetween(timer, now) >= Timeout) throw ETimeout();
      // Nothing came: after the read's whole time-out, or far too soon, as
      // from a device that has gone or a driver that ignores time-outs;
      // neither may spin for the allowance.
      const int64_t readWaitMs = waitMs < ComCB.LongestWaitMs() ? waitMs : ComCB.LongestWaitMs();
      const int64_t tookMs = now - before;
      if (readWaitMs < 4 * EarlyReturnMs || tookMs >= EarlyReturnMs) {
        earlyEmpty = 0;
      } else if (++earlyEmpty >= MaxEarlyEmptyReads) {
        if (!ComCB.DevicePresent()) throw ESynaSerError(VanishedDeviceCode);
        // A driver that ignores read time-outs: wait the read out here.
        const int64_t restMs = readWaitMs - tookMs;
        clock.SleepMs(restMs < EarlyReadSleepMs ? restMs : EarlyReadSleepMs);
        now = clock.MonotonicMs();
      }
    }
  }
  return ComCB.RecvByte(RecvWait);
}

uint16_t GetWord(TBlockSerial& ComCB, Clock& clock, uint16_t& checksum) {
  const uint8_t msb = GetByte(ComCB, clock);
  const uint8_t lsb = GetByte(ComCB, clock);
  // At most 30 bytes of 255 are summed: the 16-bit sum cannot wrap.
  checksum = static_cast<uint16_t>(checksum + msb + lsb);
  return static_cast<uint16_t>(msb << 8 | lsb);
}

PacketT GetPacket(TBlockSerial& ComCB, Clock& clock) {
  // A 0x42 where 0x4D was expected may itself start the frame.
  uint8_t byte = GetByte(ComCB, clock);
  for (;;) {
    if (byte != FrameStart1) {
      byte = GetByte(ComCB, clock);
      continue;
    }
    byte = GetByte(ComCB, clock);
    if (byte == FrameStart2) break;
  }

  PacketT packet;
  packet.Hdr1 = FrameStart1;
  packet.Hdr2 = FrameStart2;
  uint16_t calcChecksum = FrameStart1 + FrameStart2;

  packet.FrameLen = GetWord(ComCB, clock, calcChecksum);
  if (packet.FrameLen != FrameLength) throw EFrameLen();

  for (uint16_t PacketT::*field : MeasurementFields) packet.*field = GetWord(ComCB, clock, calcChecksum);
  packet.Filler = GetWord(ComCB, clock, calcChecksum);

  const uint16_t finalChecksum = calcChecksum;
  packet.Checksum = GetWord(ComCB, clock, calcChecksum);
  if (packet.Checksum != finalChecksum) throw EChecksum();
  return packet;
}
