#include "cmdline/command_end.h"

// "/?" names a file here like any other argument that begins with '/'.
const char* const HostHelpSwitch = nullptr;
