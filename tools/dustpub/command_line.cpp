/*
 * Builds dustpub's options with CLI11 from the command line, a --config file and DUSTPUB_*
 * environment variables. Per-option validators run during parsing. Afterwards come the checks that
 * span several options, then the defaults that depend on other settings and on DefaultsSourceT.
 * Problems come back as a usage end in the result rather than as exceptions.
 */
#include "dustpub/command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

#include "dustpub/topic_names.h"

namespace {

constexpr const char* ErMsgBroker = "expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
constexpr const char* ErMsgSensor = "expected letters, digits, '-' and '_' only";
constexpr const char* ErMsgTextfile = "node_exporter reads only files ending in .prom";
constexpr const char* ErMsgCertKey = "--cert and --key go together";
constexpr const char* ErMsgTlsFiles = "--cafile, --cert and --key need an mqtts:// broker";
constexpr const char* ErMsgPasswordUser = "--password-file needs --username";
constexpr const char* ErMsgStdinState = "standard input has no position to keep: --state needs a LOG file";
constexpr const char* ErMsgUnknownSetting = "--config: unknown setting ";
constexpr const char* ErMsgPasswordSetting =
    "; the password is read from a file only, which others cannot read: password-file = FILE";
constexpr const char* ErMsgNoStateDir = "no place for the position: give --state, or set HOME";

// Each validator accepts only what later steps rely on. BrokerUrl in particular lets
// ParseCommandLine dereference ParseBrokerUrl's result after parsing.
const CLI::Validator BrokerUrl =
    Checked([](const std::string& url) { return ParseBrokerUrl(url).has_value(); }, ErMsgBroker);
const CLI::Validator SensorId = Checked(IsValidSensorId, ErMsgSensor);
// A CLI11 validator passes on an empty string and fails with any other string as its message, so
// TopicPrefixProblem's text is the error.
const CLI::Validator TopicPrefix([](std::string& prefix) { return TopicPrefixProblem(prefix); }, "");
// The name must be longer than ".prom" alone, so it has a base name before the extension.
const CLI::Validator PromFile = Checked(
    [](const std::string& file) { return file.size() > 5 && file.ends_with(".prom"); }, ErMsgTextfile);

PubCommandLineT UsageError(const std::string& message) { return UsageEnd("dustpub", message); }

// A setting of the --config file that no option takes, named; a password
// given there is told where it goes instead, as its file is often readable
// by all.
std::string UnknownSetting(const CLI::App& app, const std::string& key) {
  // A key such as "password_file" becomes "password-file"; since --password-file exists, the
  // message suggests it.
  std::string message = ErMsgUnknownSetting + key;
  std::string name = key;
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  // Password-like keys are matched case-insensitively, so "PW" also gets the hint.
  if (name == "password" || name == "pass" || name == "passwd" || name == "pw")
    return message + ErMsgPasswordSetting;
  std::ranges::replace(name, '_', '-');
  // The hint is given only when the spelling changed, so a setting is never suggested as a
  // correction of itself.
  if (name != key && app.get_option_no_throw("--" + name) != nullptr)
    message += "; did you mean " + name + "?";
  return message;
}

// A service's state directory, else the user's: the first of a list systemd may give.
std::string DefaultStateFile(const DefaultsSourceT& defaults, const std::string& sensorId) {
  const std::string file = sensorId + ".state";
  // $STATE_DIRECTORY may hold a colon-separated list: "/var/lib/a:/var/lib/b" gives
  // "/var/lib/a/ID.state".
  if (!defaults.StateDirectory.empty())
    return defaults.StateDirectory.substr(0, defaults.StateDirectory.find(':')) + "/" + file;
  if (!defaults.XdgStateHome.empty()) return defaults.XdgStateHome + "/dustpub/" + file;
  if (!defaults.Home.empty()) return defaults.Home + "/.local/state/dustpub/" + file;
  // Empty when none of the variables is set; ParseCommandLine turns that into a usage error.
  return "";
}

}  // namespace

PubCommandLineT ParseCommandLine(int argc, const char* const* argv, const DefaultsSourceT& defaults) {
  CLI::App app(
      "Publishes every row of dustlog's log over MQTT, with Home Assistant discovery, and as "
      "Prometheus metrics.",
      "dustpub");
  app.footer(
      "Follows LOG as dustlog appends to it, through rotations, and publishes each row as JSON to "
      "PREFIX/state (QoS 1, retained) with PREFIX/availability online/offline. The position in LOG is saved "
      "only once the broker has acknowledged the rows before it, so a restart loses none. '-' reads standard "
      "input. Every option can also be given in the --config file (name = value) or as DUSTPUB_<NAME> in the "
      "environment, e.g. DUSTPUB_BROKER, DUSTPUB_PASSWORD_FILE. A password is read from --password-file "
      "only.");
  AddVersionFlag(app);
  app.set_config("--config", "", "Read options from FILE (name = value lines)")->type_name("FILE");
  // A setting misspelt, or one that no option takes, would be dropped unseen.
  app.allow_config_extras(CLI::config_extras_mode::error);

  DustpubOptionsT options;
  // This is the default when --broker is not given, and it passes the same parse as a given URL.
  std::string broker = "mqtt://127.0.0.1";
  std::string homeAssistant;
  app.add_option("LOG", options.Log, "dustlog's log to follow; '-' reads standard input")
      ->required()
      ->type_name("");
  app.add_option("--broker", broker, "mqtt://HOST[:1883] or mqtts://HOST[:8883] (default mqtt://127.0.0.1)")
      ->type_name("URL")
      ->envname("DUSTPUB_BROKER")
      ->check(BrokerUrl);
  app.add_option("--sensor", options.Sensor,
                 "Names this sensor in topics and in Home Assistant (default: the host name and the log's "
                 "base name, as HOST-port-0)")
      ->type_name("ID")
      ->envname("DUSTPUB_SENSOR")
      ->check(SensorId);
  app.add_option("--topic", options.Topic, "Prefix of the state and availability topics (default dustlog/ID)")
      ->type_name("PREFIX")
      ->envname("DUSTPUB_TOPIC")
      ->check(TopicPrefix);
  app.add_flag("--homeassistant", homeAssistant,
               "Publish Home Assistant discovery under PREFIX (default homeassistant); give a prefix as "
               "--homeassistant=PREFIX")
      ->type_name("[=PREFIX]")
      ->envname("DUSTPUB_HOMEASSISTANT");
  app.add_option("--username", options.Username, "User name for the broker")
      ->type_name("NAME")
      ->envname("DUSTPUB_USERNAME");
  app.add_option("--password-file", options.PasswordFile,
                 "Read the broker password from the first line of FILE")
      ->type_name("FILE")
      ->envname("DUSTPUB_PASSWORD_FILE");
  app.add_option("--cafile", options.CaFile,
                 "Trust the broker's certificate if signed by these CAs (default: the system's)")
      ->type_name("FILE")
      ->envname("DUSTPUB_CAFILE");
  app.add_option("--cert", options.Cert, "Client certificate for the broker")
      ->type_name("FILE")
      ->envname("DUSTPUB_CERT");
  app.add_option("--key", options.Key, "Private key of the client certificate")
      ->type_name("FILE")
      ->envname("DUSTPUB_KEY");
  app.add_option("--textfile", options.Textfile,
                 "Also write the latest row as Prometheus metrics to FILE.prom (for node_exporter's "
                 "textfile collector)")
      ->type_name("FILE.prom")
      ->envname("DUSTPUB_TEXTFILE")
      ->check(PromFile);
  app.add_option("--state", options.State,
                 "Where the position in LOG is kept (default $STATE_DIRECTORY/ID.state, else "
                 "$XDG_STATE_HOME/dustpub/ID.state or ~/.local/state/dustpub/ID.state)")
      ->type_name("FILE")
      ->envname("DUSTPUB_STATE");
  app.add_flag("--from-start", options.FromStart,
               "With no position saved for LOG, publish the rows already in it before following (default: "
               "only the newest row, then new ones)")
      ->envname("DUSTPUB_FROM_START");
  app.add_flag("--exit-at-end", options.ExitAtEnd,
               "Stop once the last complete row is acknowledged (a one-shot replay)")
      ->envname("DUSTPUB_EXIT_AT_END");
  app.add_option("--give-up-after", options.GiveUpAfter,
                 "With --exit-at-end, end with status 1 once the broker has not been connected for SECONDS "
                 "(default 60)")
      ->type_name("SECONDS")
      ->envname("DUSTPUB_GIVE_UP_AFTER")
      ->check(CLI::Range(1, MaxGiveUpAfter));

  // CLI11 reports a --config key that no option takes as a ConfigError whose text starts with
  // Extra followed by the key. Such errors get UnknownSetting's message; any other error keeps its
  // own text.
  const auto describe = [&app](const CLI::ParseError& error) {
    constexpr std::string_view Extra = "INI was not able to parse ";
    std::string what = error.what();
    if (dynamic_cast<const CLI::ConfigError*>(&error) != nullptr && what.starts_with(Extra))
      return UnknownSetting(app, what.substr(Extra.size()));
    return what;
  };
  if (std::optional<CommandEndT> end = ParseOrEnd(app, argc, argv, describe)) return *end;
  const auto usageError = [](const char* message) { return UsageError(message); };

  // Safe to dereference because the BrokerUrl check has already accepted the given string, and the
  // default also parses.
  options.Broker = *ParseBrokerUrl(broker);
  // A certificate and its key must be given both or neither.
  if (options.Cert.empty() != options.Key.empty()) return usageError(ErMsgCertKey);
  if (!options.Broker.Tls && !(options.CaFile.empty() && options.Cert.empty()))
    return usageError(ErMsgTlsFiles);
  if (!options.PasswordFile.empty() && options.Username.empty()) return usageError(ErMsgPasswordUser);
  // A bare --homeassistant or a true or 1 value means the default prefix, while false or 0 means
  // no discovery.
  if (homeAssistant == "true" || homeAssistant == "1") homeAssistant = DefaultDiscoveryPrefix;
  if (homeAssistant == "false" || homeAssistant == "0") homeAssistant.clear();
  // Checked after the mapping above, so the default prefix goes through the same prefix rules.
  if (!homeAssistant.empty() && !IsValidTopicPrefix(homeAssistant))
    return UsageError("--homeassistant: " + TopicPrefixProblem(homeAssistant));
  options.HomeAssistant = homeAssistant;

  // The sensor is settled first, because the default topic and the default state file are both
  // named after it.
  if (options.Sensor.empty()) options.Sensor = DefaultSensorId(defaults.HostName, options.Log);
  if (options.Topic.empty()) options.Topic = "dustlog/" + options.Sensor;
  // Standard input has no position to save, so --state is refused and State stays empty.
  if (options.Log == "-") {
    if (!options.State.empty()) return usageError(ErMsgStdinState);
  } else if (options.State.empty()) {
    options.State = DefaultStateFile(defaults, options.Sensor);
    if (options.State.empty()) return usageError(ErMsgNoStateDir);
  }

  PubCommandLineT result;
  result.Options = std::move(options);
  return result;
}
