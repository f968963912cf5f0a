#pragma once

#include <stdexcept>
#include <string>

// A file of the log (or its directory) that cannot be watched or read:
// "FILE: reason". The program that follows the log decides what it ends with.
class ELogFileError : public std::runtime_error {
public:
  ELogFileError(const std::string& file, int error);  // error: an errno value

  const std::string& File() const { return Path; }
  int Error() const { return Errno; }

private:
  std::string Path;
  int Errno;
};
