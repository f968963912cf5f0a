#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <CLI/CLI.hpp>

// The companions' command lines: what they ask for, or how the program ends at once.

constexpr int UsageStatus = 2;

// Help, the version or a usage error: the text to print and the status to end with.
struct CommandEndT {
  bool Done = false;  // print Out and Err, end with Status
  int Status = 0;
  std::string Out;
  std::string Err;
};

template <class OptionsT>
struct CommandLineOfT : CommandEndT {
  CommandLineOfT() = default;
  // Implicit, so that a parser returns an end as it returns its options.
  CommandLineOfT(CommandEndT end) : CommandEndT(std::move(end)) {}
  OptionsT Options;
};

// What is wrong, and where to read what is right: the whole usage would bury the one line.
// Control characters in message are shown as '?'.
CommandEndT UsageEnd(const std::string& program, const std::string& message);

// --version, printing the app's name and the version the packages are built with.
void AddVersionFlag(CLI::App& app);

// A check of an option's value that fails with message.
CLI::Validator Checked(std::function<bool(const std::string&)> test, std::string message);

// The host's own way to ask for help besides --help: "/?" on Windows; null where there is none.
extern const char* const HostHelpSwitch;

// Parses the arguments. Help and the version end the program at once with status 0; a wrong
// argument with a usage error that describe words. Options begin with '-' on every host, so an
// argument that begins with '/' is a file; HostHelpSwitch anywhere before "--" asks for help.
std::optional<CommandEndT> ParseOrEnd(CLI::App& app, int argc, const char* const* argv,
                                      const std::function<std::string(const CLI::ParseError&)>& describe);
