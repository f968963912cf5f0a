/*
 * Writes and reads the state record as text lines in a fixed order (header, device, inode, offset,
 * lines, encoding and, in the newer format, before) and computes the 64-bit FNV-1a fingerprint
 * stored in that last line. ParseStateRecord accepts either header and asks for the before line
 * only after the newer one, so records of both formats load.
 */
#include "dustpub/state_record.h"

#include <array>
#include <charconv>
#include <sstream>
#include <string_view>

namespace {

constexpr std::string_view Header = "dustpub position 2";
constexpr std::string_view HeaderWithoutFingerprint = "dustpub position 1";

struct EncodingNameT {
  TextEncodingT Encoding;
  std::string_view Name;
};
constexpr std::array<EncodingNameT, 4> EncodingNames = {{
    {TextEncodingT::Unknown, "unknown"},
    {TextEncodingT::Utf8, "utf-8"},
    {TextEncodingT::Utf16Le, "utf-16le"},
    {TextEncodingT::Utf16Be, "utf-16be"},
}};

template <typename NumberT>
bool ParseField(std::istringstream& lines, std::string_view name, NumberT& value) {
  std::string line;
  if (!std::getline(lines, line) || !line.starts_with(name) || line.size() <= name.size() + 1 ||
      line[name.size()] != ' ')
    return false;
  const char* begin = line.data() + name.size() + 1;
  const char* end = line.data() + line.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  return error == std::errc{} && stop == end;
}

// FNV-1a, 64 bits: not a defence against anyone, only a check that the
// bytes are the same ones.
constexpr uint64_t FnvOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t FnvPrime = 1099511628211ULL;

}  // namespace

// An empty span gives FnvOffsetBasis; each byte is folded in as xor, then multiply, the FNV-1a
// order.
uint64_t BytesFingerprint(std::string_view bytes) {
  uint64_t hash = FnvOffsetBasis;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= FnvPrime;
  }
  return hash;
}

std::string FormatStateRecord(const StateRecordT& record) {
  std::string encoding;
  for (const EncodingNameT& name : EncodingNames)
    if (name.Encoding == record.Encoding) encoding = name.Name;
  std::string text = std::string(record.Fingerprint ? Header : HeaderWithoutFingerprint) + "\ndevice " +
                     std::to_string(record.Device) + "\ninode " + std::to_string(record.Inode) + "\noffset " +
                     std::to_string(record.Offset) + "\nlines " + std::to_string(record.Lines) +
                     "\nencoding " + encoding + "\n";
  if (record.Fingerprint) text += "before " + std::to_string(*record.Fingerprint) + "\n";
  return text;
}

std::optional<StateRecordT> ParseStateRecord(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  StateRecordT record;
  if (!std::getline(lines, line) || (line != Header && line != HeaderWithoutFingerprint)) return std::nullopt;
  const bool fingerprinted = line == Header;
  if (!ParseField(lines, "device", record.Device) || !ParseField(lines, "inode", record.Inode) ||
      !ParseField(lines, "offset", record.Offset) || !ParseField(lines, "lines", record.Lines) ||
      record.Lines < 0)
    return std::nullopt;
  if (!std::getline(lines, line) || !line.starts_with("encoding ")) return std::nullopt;
  // 9 is the length of "encoding ".
  const std::string_view name = std::string_view(line).substr(9);
  bool known = false;
  for (const EncodingNameT& entry : EncodingNames)
    if (entry.Name == name) {
      record.Encoding = entry.Encoding;
      known = true;
    }
  if (!known) return std::nullopt;
  if (fingerprinted) {
    uint64_t fingerprint = 0;
    if (!ParseField(lines, "before", fingerprint)) return std::nullopt;
    record.Fingerprint = fingerprint;
  }
  // The last line ends the record: a file cut short by a crash is refused whole.
  if (lines.peek() != std::char_traits<char>::eof() || text.back() != '\n') return std::nullopt;
  return record;
}
