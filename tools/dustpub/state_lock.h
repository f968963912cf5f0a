#pragma once

#include <string>

// Holds a lock beside the state file (STATE.lock) for as long as it lives,
// so that a second dustpub on the same state ends at once instead of
// publishing every row a second time. The lock goes with the process, also
// when it is killed.
class StateLockT {
public:
  // Raises EPubFailure naming the state file and the process that holds it,
  // or EPubFileError when the lock file cannot be made.
  explicit StateLockT(const std::string& statePath);
  ~StateLockT();
  StateLockT(const StateLockT&) = delete;
  StateLockT& operator=(const StateLockT&) = delete;

private:
  int Fd = -1;
};
