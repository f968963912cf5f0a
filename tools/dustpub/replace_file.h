#pragma once

#include <string>
#include <string_view>

// Writes text to a new temporary file beside path (".NAME.XXXXXX", made
// afresh and never through a link) and renames it over path, so a reader
// sees the old content or the new, never a part. With durable, the
// data reaches the disk before the rename, so that after a power cut the name
// holds one whole text, the old or the new. The directory is synced only
// when the name is new: a replacing rename lost that way leaves the older
// text (for a position: rows published again, none lost), and syncing it
// cost a second disk wait for every row followed. Raises EPubFileError.
void ReplaceFile(const std::string& path, std::string_view text, bool durable);

// Raises EPubFileError when ReplaceFile could not make its temporary file
// beside path: called before any work whose record would then be lost.
void CheckReplaceable(const std::string& path);

// Reads a small file whole; false when it does not exist. Raises EPubFileError otherwise,
// and EPubFailure for what is not a regular file (a FIFO would block the open for ever) or,
// with ownOnly, for a file of another user, which could have been put there for us to read.
bool ReadSmallFile(const std::string& path, std::string& text, bool ownOnly = false);

// The directory a path names a file in: "." for a bare name.
std::string DirectoryOf(const std::string& path);

// Creates the directory of path and its parents where missing. Raises EPubFileError.
void MakeParentDirectories(const std::string& path);
