#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logrow/line_splitter.h"

// Where in which file publishing stopped: the bytes up to Offset are
// published and acknowledged. The file is named by device and inode, so a
// log rotated while dustpub was stopped is recognised as another file; the
// fingerprint of the bytes before Offset tells a file that kept its inode
// but not its content (cut and written again, a backup copied over it).
struct StateRecordT {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Offset = 0;
  long long Lines = 0;  // lines before Offset, for the line numbers of messages
  TextEncodingT Encoding = TextEncodingT::Unknown;
  std::optional<uint64_t> Fingerprint;  // none in a record of an older dustpub
};

// How many bytes before the position the fingerprint covers: more than a
// row, so it holds at least one row's time.
constexpr size_t FingerprintSpan = 256;

// The fingerprint of the (up to FingerprintSpan) bytes before a position.
uint64_t BytesFingerprint(std::string_view bytes);

std::string FormatStateRecord(const StateRecordT& record);
// nullopt for a text that is not a whole record (a damaged or foreign file).
std::optional<StateRecordT> ParseStateRecord(const std::string& text);
