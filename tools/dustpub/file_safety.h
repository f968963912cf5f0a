#pragma once

#include <string>
#include <vector>

// Raises EPubFailure when other users may write to the directory that holds
// files (all in one directory): they could delete or replace them, and with
// the position gone or changed rows are published again or skipped. A
// sticky directory such as /tmp is let be while those of the files that
// exist are dustpub's own, which nobody else may then remove. A directory
// not there yet is left to whoever makes it.
void CheckOwnDirectory(const std::vector<std::string>& files);

// Raises EPubFailure when a secret (a password or a private key) may be
// read or changed by other users, as ssh does for its keys; EPubFileError
// when it is not there.
void CheckSecretFile(const std::string& path);
