// The log reader on any bytes: the line splitter must give the same lines
// whatever the chunks the bytes arrive in, never a line longer than its bound,
// and the reader must keep its rows in time order, each once.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dustplot/read/log_reader.h"
#include "logrow/line_splitter.h"
#include "logrow/log_row.h"

namespace {

struct SeenT {
  std::string Text;
  bool Cut;
  uint64_t EndOffset;
  bool operator==(const SeenT&) const = default;
};

std::vector<SeenT> Split(std::string_view bytes, size_t chunk) {
  std::vector<SeenT> lines;
  LineSplitterT splitter;
  for (size_t at = 0; at < bytes.size(); at += chunk)
    SplitLines(splitter, bytes.substr(at, chunk), [&](const LineT& line) {
      if (line.Text.size() > MaxLineBytes) std::abort();
      lines.push_back({std::string(line.Text), line.Cut, line.EndOffset});
    });
  return lines;
}

// A zone whose clocks go forward at one instant and back at another, so that
// skipped and repeated hours turn up in fuzzed rows too.
int64_t ChangingZone(int64_t instant) {
  return instant % (40 * SecondsPerDay) < 20 * SecondsPerDay ? 7200 : 3600;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = data[0] % 64 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<SeenT> whole = Split(bytes, bytes.size() + 1);
  if (Split(bytes, chunk) != whole) std::abort();
  uint64_t previous = 0;
  for (const SeenT& line : whole) {
    if (line.EndOffset <= previous && previous != 0) std::abort();
    if (line.EndOffset > bytes.size()) std::abort();
    previous = line.EndOffset;
    LogRowT row;
    LineT asSplit;
    asSplit.Text = line.Text;
    asSplit.Cut = line.Cut;
    if (ParseLogLine(asSplit, row) == LineKindT::Row && line.Cut) std::abort();
  }

  ReadOptionsT options;
  options.Zone = ChangingZone;
  LogT log;
  for (int source = 0; source < 2; ++source) {
    SourceReaderT reader(log, "fuzz.log", options);
    for (size_t at = 0; at < bytes.size(); at += chunk) reader.Take(bytes.substr(at, chunk));
    reader.Finish();
  }
  for (size_t i = 1; i < log.Rows.size(); ++i) {
    const LogRowT& a = log.Rows[i - 1];
    const LogRowT& b = log.Rows[i];
    if (a.Instant > b.Instant) std::abort();
    if (a.Instant == b.Instant && a.Values == b.Values) std::abort();
  }
  if (log.Malformed.size() > 2 * MaxNotedLines) std::abort();
  return 0;
}
