/*
 * Turns a command line into either nothing, meaning the parse succeeded and the options are
 * filled, or a CommandEndT naming what to print and which status to end with. ParseOrEnd first
 * looks for the host's help switch, then lets CLI11 parse, turning its help, version and error
 * exceptions into ends. UsageEnd, Checked and AddVersionFlag help callers build apps and errors of
 * the same form.
 */
#include "cmdline/command_end.h"

#include <string_view>

#include "logrow/printable_text.h"

#ifndef DUSTLOG_VERSION
#error "DUSTLOG_VERSION is the project version, set by the build"
#endif

CommandEndT UsageEnd(const std::string& program, const std::string& message) {
  // The message quotes the arguments, which may hold anything: no escape reaches the terminal.
  return {true, UsageStatus, "",
          program + ": " + PrintableText(message) + "\nRun '" + program + " --help' for the options.\n"};
}

void AddVersionFlag(CLI::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + DUSTLOG_VERSION, "Print the version and exit");
}

CLI::Validator Checked(std::function<bool(const std::string&)> test, std::string message) {
  // CLI11 reads an empty string from a validator as success, so a passing test returns empty and a
  // failing one returns the message.
  return CLI::Validator([test = std::move(test), message = std::move(message)](
                            std::string& value) { return test(value) ? std::string() : message; },
                        "");
}

namespace {

bool AsksHostHelp(int argc, const char* const* argv) {
  if (HostHelpSwitch == nullptr) return false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;  // what follows is names, however they look
    if (arg == HostHelpSwitch) return true;
  }
  return false;
}

}  // namespace

std::optional<CommandEndT> ParseOrEnd(CLI::App& app, int argc, const char* const* argv,
                                      const std::function<std::string(const CLI::ParseError&)>& describe) {
  // CLI11 built for Windows reads "/data/dust.log" as an option named "data/dust.log" and refuses it.
  app.allow_windows_style_options(false);
  // Checked before CLI11 parses, so the switch gives help whatever the app's other arguments would
  // make of it.
  if (AsksHostHelp(argc, argv)) return CommandEndT{true, 0, app.help(), ""};
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return CommandEndT{true, 0, app.help(), ""};
  } catch (const CLI::CallForVersion& version) {
    return CommandEndT{true, 0, std::string(version.what()) + "\n", ""};
  } catch (const CLI::ParseError& error) {
    return UsageEnd(app.get_name(), describe(error));
  }
  return std::nullopt;
}
