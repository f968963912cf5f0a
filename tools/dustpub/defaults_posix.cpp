/*
 * Gathers the host name and the STATE_DIRECTORY, XDG_STATE_HOME and HOME variables that the
 * command-line defaults draw on; an unset variable leaves its field empty.
 */
#include <cstdlib>

#include <limits.h>
#include <unistd.h>

#include "dustpub/dustpub.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

DefaultsSourceT DefaultsFromEnvironment() {
  DefaultsSourceT defaults;
  char host[HOST_NAME_MAX + 1] = {};
  // Passing one less than the zeroed buffer keeps a terminating null even if the name is
  // truncated; if gethostname fails, HostName stays empty.
  if (gethostname(host, sizeof host - 1) == 0) defaults.HostName = host;
  defaults.StateDirectory = Variable("STATE_DIRECTORY");
  defaults.XdgStateHome = Variable("XDG_STATE_HOME");
  defaults.Home = Variable("HOME");
  return defaults;
}
