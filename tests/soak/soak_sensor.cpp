/*
 * Simulates a serial sensor on the virtual clock, so a soak can run indefinitely with no
 * allocation. GenerateSlot builds one frame with whatever precedes it (garbage, stray start bytes,
 * a run of silent passes), queues its bytes as timed chunks in a fixed ring, and records in a
 * second ring what each of the program's passes should yield. Receive hands out only chunks whose
 * time has come, generating the next slot lazily once the ring is empty, and moves the clock to
 * the next arrival or the time-out. Predict tracks the program's error counters and report timer,
 * and the soak calls TakeExpected after each pass to compare.
 */
#include "soak_sensor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_frames.h"

namespace {

// Each predicted TimeOut ends this long after the pass before it, because Predict advances LastMs.
constexpr int64_t TimeoutMs = 30'000;     // the program's silence limit per byte
constexpr int64_t FramePeriodMs = 1'000;  // the sensor's nominal rate
constexpr int32_t JitterMs = 30;          // either way, per frame
constexpr int64_t ReportPeriodMs = 300'000;
// Garbage goes into the same MaxChunkBytes buffer as up to two stray start bytes and the frame, so
// these three together bound its size.
constexpr int32_t MaxGarbage = 40;  // bytes

// Per mille, per frame.
constexpr int32_t GarbageChance = 100;
// Chance compares a draw of 0 to 999 against these values, so 20 means 2% of frames.
constexpr int32_t StrayChance = 20;
constexpr int32_t DoubleStrayChance = 5;
constexpr int32_t SplitChance = 50;
constexpr int32_t ChecksumRunChance = 2;
constexpr int32_t SilenceAfterRowChance = 300;

// Both rings are fixed arrays, so a full ring cannot grow and the soak stops instead.
[[noreturn]] void Overrun(const char* what) {
  std::fprintf(stderr, "soak sensor: %s ring overrun\n", what);
  std::abort();
}

}  // namespace

SoakSensor::SoakSensor(VirtualClock& clock, uint64_t seed)
    : Clock(clock), RandomState(seed), LastMs(clock.NowMs), AvgTimerMs(clock.NowMs) {}

uint64_t SoakSensor::NextRandom() {
  // splitmix64
  uint64_t z = (RandomState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The span is computed in 64 bits so that a wide range cannot overflow. For example, Uniform(-30,
// 30) gives a span of 61 and a result from -30 to 30.
int32_t SoakSensor::Uniform(int32_t low, int32_t high) {
  const uint64_t span = static_cast<uint64_t>(high - low) + 1;
  return low + static_cast<int32_t>(NextRandom() % span);
}

bool SoakSensor::Chance(int32_t perMille) { return Uniform(0, 999) < perMille; }

PacketT SoakSensor::RandomPacket() {
  // Mostly indoor-sized readings, with full-range words mixed in so that
  // sums far beyond 16 bits get averaged.
  std::array<uint16_t, MeasurementCount> values{};
  for (uint16_t& v : values) {
    const uint64_t r = NextRandom();
    // When the low two bits are zero (one draw in four), the value is a full 16-bit word taken
    // from bits 16 to 31. Otherwise it is that word reduced to 0 to 999.
    v = static_cast<uint16_t>((r & 3) == 0 ? (r >> 16) & 0xFFFF : (r >> 16) % 1000);
  }
  return MakePacket(values, static_cast<uint16_t>(NextRandom()));
}

int32_t SoakSensor::Available() {
  EnsurePending();
  int32_t n = 0;
  // Chunks are queued in arrival order, so counting stops at the first chunk still in the future.
  for (size_t i = 0; i < ChunkCount; ++i) {
    const ChunkT& chunk = Chunks[(ChunkHead + i) % Chunks.size()];
    if (chunk.AtMs > Clock.NowMs) break;
    n += chunk.Len - chunk.Pos;
  }
  return n;
}

size_t SoakSensor::Receive(uint8_t* buffer, size_t max, int64_t timeoutMs) {
  // Available has just made sure a chunk is queued, so Chunks[ChunkHead] below is a real, pending
  // chunk.
  if (Available() == 0) {
    // A real wait never takes no time; without this a reader that waits 0 ms
    // in a loop would stall the virtual clock instead of timing out.
    int64_t wakeMs = Clock.NowMs + (timeoutMs < 1 ? 1 : timeoutMs);
    if (Chunks[ChunkHead].AtMs < wakeMs) wakeMs = Chunks[ChunkHead].AtMs;
    Clock.NowMs = wakeMs;
  }
  size_t n = 0;
  // One Receive can cross chunk boundaries, for example returning a garbage chunk and the frame
  // together when both have arrived.
  while (n < max && ChunkCount > 0 && Chunks[ChunkHead].AtMs <= Clock.NowMs) {
    ChunkT& chunk = Chunks[ChunkHead];
    size_t take = static_cast<size_t>(chunk.Len - chunk.Pos);
    if (take > max - n) take = max - n;
    std::memcpy(buffer + n, chunk.Bytes + chunk.Pos, take);
    n += take;
    chunk.Pos += static_cast<int32_t>(take);
    if (chunk.Pos == chunk.Len) {
      ChunkHead = (ChunkHead + 1) % Chunks.size();
      --ChunkCount;
    }
  }
  return n;
}

bool SoakSensor::TakeExpected(ExpectedPassT& pass) {
  if (ExpectedCount == 0) return false;
  pass = Expected[ExpectedHead];
  ExpectedHead = (ExpectedHead + 1) % Expected.size();
  --ExpectedCount;
  return true;
}

void SoakSensor::EnsurePending() {
  if (ChunkCount == 0) GenerateSlot();
}

void SoakSensor::PushChunk(int64_t atMs, const uint8_t* bytes, int32_t len) {
  if (ChunkCount == Chunks.size()) Overrun("chunk");
  ChunkT& chunk = Chunks[(ChunkHead + ChunkCount) % Chunks.size()];
  chunk.AtMs = atMs;
  std::memcpy(chunk.Bytes, bytes, static_cast<size_t>(len));
  chunk.Len = len;
  chunk.Pos = 0;
  ++ChunkCount;
}

// The due test compares whole seconds. With AvgTimerMs at 0, an end at 299,999 ms gives 299, which
// is not due, while 300,000 ms gives 300, which is. A row counts only once a good frame has been
// stored.
void SoakSensor::Predict(PassKind kind, int64_t endMs, const PacketT& sent) {
  if (ExpectedCount == Expected.size()) Overrun("prediction");
  ExpectedPassT& pass = Expected[(ExpectedHead + ExpectedCount) % Expected.size()];
  ++ExpectedCount;
  switch (kind) {
    case PassKind::GoodFrame:
      ChecksumCount = 0;
      TimeoutCount = 0;
      AnythingStored = true;
      break;
    case PassKind::ChecksumFailure: ++ChecksumCount; break;
    case PassKind::TimeOut: ++TimeoutCount; break;
  }
  const bool due = (endMs - AvgTimerMs) / 1000 >= ReportPeriodMs / 1000;
  if (due) AvgTimerMs = endMs;
  pass = {kind, endMs, sent, ChecksumCount, TimeoutCount, due && AnythingStored};
  LastRowDue = pass.RowDue;
  LastMs = endMs;
}

// One frame, with whatever precedes it: garbage, a stray start byte, or a
// silence. The silence only follows a report, so that no report falls due
// while the program waits 30 s per pass.
void SoakSensor::GenerateSlot() {
  int64_t gapMs = FramePeriodMs + Uniform(-JitterMs, JitterMs);
  // A silence starts only right after a due report, and never straight after a fault or inside a
  // checksum run.
  if (LastRowDue && !AfterFault && ChecksumRunLeft == 0 && Chance(SilenceAfterRowChance)) {
    const int32_t timeOuts = Uniform(1, MaxSilence);
    // Predict moves LastMs on each time, so the k-th time-out ends k times 30 s later. At most 9
    // of them take 270 s, and with a gap of up to 20 s this stays below the 300 s report period.
    for (int32_t k = 0; k < timeOuts; ++k) Predict(PassKind::TimeOut, LastMs + TimeoutMs, PacketT{});
    // Well inside the next 30 s and before the next report is due.
    gapMs = Uniform(200, 20'000);
    AfterFault = true;
    ++Counts.Silences;
    Counts.TimeOuts += timeOuts;
    if (timeOuts > Counts.LongestSilence) Counts.LongestSilence = timeOuts;
  }
  const int64_t frameMs = LastMs + gapMs;

  // A checksum run starts only when none is running and the previous frame went out intact.
  if (ChecksumRunLeft == 0 && !AfterFault && Chance(ChecksumRunChance)) {
    ChecksumRunLeft = Uniform(1, MaxChecksumRun);
    ++Counts.ChecksumRuns;
    if (ChecksumRunLeft > Counts.LongestChecksumRun) Counts.LongestChecksumRun = ChecksumRunLeft;
  }
  const bool corrupt = ChecksumRunLeft > 0;

  const PacketT packet = RandomPacket();
  FrameBytesT frame = EncodeFrame(packet);
  if (corrupt) {
    // Any change to one byte after the length word breaks the sum.
    const int32_t at = Uniform(4, FrameBytes - 1);
    // Adding 1 to 255 modulo 256 always changes the byte.
    frame[at] = static_cast<uint8_t>(frame[at] + Uniform(1, 255));
  }

  uint8_t bytes[MaxChunkBytes];
  int32_t len = 0;
  if (Chance(GarbageChance)) {
    const int32_t n = Uniform(1, MaxGarbage);
    uint8_t garbage[MaxGarbage];
    for (int32_t i = 0; i < n; ++i) {
      // Garbage never contains FrameStart1.
      do garbage[i] = static_cast<uint8_t>(NextRandom());
      while (garbage[i] == FrameStart1);
    }
    // Half of the bursts arrive as a chunk of their own, midway through the gap. The rest are
    // prepended to the frame's chunk.
    if (Chance(500)) {
      PushChunk(LastMs + gapMs / 2, garbage, n);
    } else {
      std::memcpy(bytes, garbage, static_cast<size_t>(n));
      len = n;
    }
    ++Counts.GarbageBursts;
    Counts.GarbageBytes += n;
  }
  if (Chance(StrayChance)) {
    bytes[len++] = FrameStart1;
    ++Counts.StrayStarts;
  } else if (Chance(DoubleStrayChance)) {
    bytes[len++] = FrameStart1;
    bytes[len++] = FrameStart1;
    ++Counts.DoubleStrayStarts;
  }
  std::memcpy(bytes + len, frame.data(), frame.size());
  len += FrameBytes;

  if (Chance(SplitChance)) {
    // The second part keeps 1 to FrameBytes-1 bytes, so the cut always falls inside the frame and
    // both parts are non-empty.
    const int32_t first = len - Uniform(1, FrameBytes - 1);
    // The gap is at least 200 ms, so gapMs/4 is at least 50 and the range is valid. The first part
    // arrives 1 ms to a quarter gap early, still after any mid-gap garbage chunk.
    PushChunk(frameMs - Uniform(1, static_cast<int32_t>(gapMs / 4)), bytes, first);
    PushChunk(frameMs, bytes + first, len - first);
    ++Counts.SplitFrames;
  } else {
    PushChunk(frameMs, bytes, len);
  }

  if (corrupt) {
    --ChecksumRunLeft;
    // When the run ends, AfterFault keeps the next slot from starting another run or a silence, so
    // that slot sends an intact frame.
    AfterFault = ChecksumRunLeft == 0;
    ++Counts.ChecksumFailures;
    Predict(PassKind::ChecksumFailure, frameMs, packet);
  } else {
    AfterFault = false;
    Predict(PassKind::GoodFrame, frameMs, packet);
  }
}
