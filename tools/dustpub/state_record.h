#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logrow/line_splitter.h"

// Where in which file publishing stopped: the bytes up to Offset are
// published and acknowledged. The file is named by device and inode, so a
// log rotated while dustpub was stopped is recognised as another file.
struct StateRecordT {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Offset = 0;
  long long Lines = 0;  // lines before Offset, for the line numbers of messages
  TextEncodingT Encoding = TextEncodingT::Unknown;
};

std::string FormatStateRecord(const StateRecordT& record);
// nullopt for a text that is not a whole record (a damaged or foreign file).
std::optional<StateRecordT> ParseStateRecord(const std::string& text);
