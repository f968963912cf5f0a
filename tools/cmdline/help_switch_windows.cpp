#include "cmdline/command_end.h"

// How Windows' own programs are asked for help. No file name can hold '?' there.
const char* const HostHelpSwitch = "/?";
