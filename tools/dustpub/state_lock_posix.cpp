#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "dustpub/pub_errors.h"
#include "dustpub/state_lock.h"

namespace {

flock WholeFile(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

// A record lock of fcntl() rather than flock(): its holder can be asked for
// the process id that the message names.
StateLockT::StateLockT(const std::string& statePath) {
  const std::string path = statePath + ".lock";
  // Never through a link: one planted here by whoever may write to the
  // directory would have dustpub make or lock a file of their choosing.
  Fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (Fd < 0 && errno == ELOOP) throw EPubFailure(path + ": " + ErMsgLockIsLink);
  if (Fd < 0) throw EPubFileError(path, errno);
  flock lock = WholeFile(F_WRLCK);
  while (fcntl(Fd, F_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    if (error != EACCES && error != EAGAIN) {
      close(Fd);
      throw EPubFileError(path, error);
    }
    flock holder = WholeFile(F_WRLCK);
    const bool known = fcntl(Fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0;
    close(Fd);
    throw EPubFailure(statePath + ": in use by another dustpub" +
                      (known ? " (process " + std::to_string(holder.l_pid) + ")" : std::string()));
  }
}

StateLockT::~StateLockT() { close(Fd); }
