#pragma once

#include <string>
#include <string_view>

// Writes text to a temporary file beside path and renames it over path, so
// a reader sees the old content or the new, never a part. With durable, the
// data reaches the disk before the rename and the rename before returning.
// Raises EFileError.
void ReplaceFile(const std::string& path, std::string_view text, bool durable);

// Reads a small file whole; false when it does not exist. Raises EFileError otherwise.
bool ReadSmallFile(const std::string& path, std::string& text);

// Creates the directory of path and its parents where missing. Raises EFileError.
void MakeParentDirectories(const std::string& path);
