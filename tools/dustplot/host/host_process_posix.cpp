/*
 * Host hooks for POSIX: SIGPIPE is ignored so a write to a gone reader fails with EPIPE, arguments
 * are kept as given, and text goes to stdout or stderr unchanged.
 */
#include "dustplot/host/host_process.h"

#include <csignal>
#include <cstdio>

const char* const EndOfInputKeys = "Ctrl-D";

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrintOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintErr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
