#include "app/unhandled_error.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/code_offset.h"
#include "app/console.h"

namespace {

// The report is built in one fixed buffer, without the heap or the C
// library's formatting: after a processor fault the heap may be corrupt and
// the stack nearly used up.
class ReportText {
public:
  void Add(std::string_view text, size_t limit = Size) {
    size_t n = text.size() < limit ? text.size() : limit;
    if (n > Size - Length) n = Size - Length;
    std::memcpy(Text + Length, text.data(), n);
    Length += n;
  }
  // "$" and the code offset as eight upper-case hexadecimal digits.
  void AddAddress(const void* address) {
    const uint32_t offset = address != nullptr ? CodeOffset(address) : 0;
    char digits[9] = {'$'};
    for (int i = 0; i < 8; ++i) digits[1 + i] = "0123456789ABCDEF"[(offset >> (28 - 4 * i)) & 0xF];
    Add({digits, sizeof digits});
  }
  std::string_view View() const { return {Text, Length}; }

private:
  static constexpr size_t Size = 1024;
  char Text[Size];
  size_t Length = 0;
};

// Longest class name and message kept, so the frames always fit.
constexpr size_t MaxClassName = 64;
constexpr size_t MaxMessage = 600;

}  // namespace

void ReportUnhandled(const Error& error) {
  ReportUnhandled(error.ClassName(), error.Message(), error.Frames(), error.FrameCount());
}

void ReportUnhandled(const char* className, const char* message) {
  ReportUnhandled(className, message, nullptr, 0);
}

void ReportUnhandled(const char* className, const char* message, const void* const* frames, int count) {
  ReportText report;
  report.Add("An unhandled exception occurred at ");
  report.AddAddress(count > 0 ? frames[0] : nullptr);
  report.Add(":\r\n");
  report.Add(className, MaxClassName);
  report.Add(": ");
  report.Add(message, MaxMessage);
  report.Add("\r\n");
  for (int i = 0; i < count; ++i) {
    report.Add("  ");
    report.AddAddress(frames[i]);
    report.Add("\r\n");
  }
  report.Add("\r\n");
  WriteStdErr(report.View());
}
