#pragma once

#include <string>
#include <vector>

// Raises EPubFailure when other users may write to the directory that holds
// files (all in one directory): they could delete or replace them, and with
// the position gone or changed rows are published again or skipped. A
// sticky directory such as /tmp is let be while those of the files that
// exist are dustpub's own, which nobody else may then remove. A directory
// not there yet is left to whoever makes it.
// A directory owned by another user than us or root is refused too: its
// owner may do all that.
void CheckOwnDirectory(const std::vector<std::string>& files);

// Raises EPubFailure when a file dustpub writes (outputs) is one it reads
// (inputs), by any name: the first save would replace the log or the
// password with a position.
void CheckNoInputOverwritten(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// Raises EPubFailure when a secret (a password or a private key) may be
// read or changed by other users, as ssh does for its keys, belongs to
// another user than us or root, or is not a regular file; EPubFileError
// when it is not there.
void CheckSecretFile(const std::string& path);
