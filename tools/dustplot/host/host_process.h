#pragma once

#include <string>
#include <string_view>
#include <vector>

// What dustplot's main needs from the host it runs on.

// Set before anything else runs: a reader that goes away (gnuplot stopping
// early) is a failure dustplot reports, not one that ends it silently.
void PrepareProcess();

// The command line as UTF-8, the program's name first, whatever the host's own encoding of it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Text for a person to read on standard output or standard error.
void PrintOut(std::string_view text);
void PrintErr(std::string_view text);

// The keys that end input typed at the terminal.
extern const char* const EndOfInputKeys;
