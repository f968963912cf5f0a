/*
 * Parses broker URLs, names brokers in messages, and warns when credentials would cross the
 * network unencrypted. ParseBrokerUrl strips the scheme, takes the scheme's default port, then
 * splits host from port and checks each. CleartextCredentialsWarning combines IsLoopbackHost and
 * BrokerName.
 */
#include "dustpub/broker_url.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view MqttScheme = "mqtt://";
constexpr std::string_view MqttTlsScheme = "mqtts://";
constexpr int MaxPort = 65535;

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::optional<BrokerUrlT> ParseBrokerUrl(const std::string& url) {
  BrokerUrlT broker;
  std::string_view rest = url;
  if (rest.starts_with(MqttScheme)) {
    rest.remove_prefix(MqttScheme.size());
  } else if (rest.starts_with(MqttTlsScheme)) {
    rest.remove_prefix(MqttTlsScheme.size());
    broker.Tls = true;
  } else {
    return std::nullopt;
  }
  // The scheme's port is set first, so an explicit port below only overrides it.
  broker.Port = broker.Tls ? MqttTlsPort : MqttPort;
  // Only one trailing slash is dropped. With any longer path the '/' stays in the host or the
  // port, and the checks below reject it.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

  std::string_view host;
  std::string_view port;
  // A bracketed IPv6 host: "[::1]:1884" gives host "::1" and port "1884". Empty brackets (close ==
  // 1) are rejected.
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = rest.substr(1, close - 1);
    for (const char c : host)
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    // "[::1]:" has a colon with no port after it, and is rejected.
    if (rest.size() == 1) return std::nullopt;
  } else {
    const size_t colon = rest.find(':');
    // With no colon, npos makes substr take the whole rest as the host.
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    for (const char c : host)
      if (!IsHostChar(c)) return std::nullopt;
  }
  if (!port.empty()) {
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole port must be digits within 1 to 65535, so "80x", "0" and "70000" all fail.
    if (error != std::errc{} || end != port.data() + port.size() || number < 1 || number > MaxPort)
      return std::nullopt;
    broker.Port = number;
  }
  broker.Host = std::string(host);
  return broker;
}

std::string BrokerName(const BrokerUrlT& broker) {
  // A host containing ':' is IPv6 and goes back into brackets, as in "[::1]:1883".
  const bool v6 = broker.Host.find(':') != std::string::npos;
  return (v6 ? "[" + broker.Host + "]" : broker.Host) + ":" + std::to_string(broker.Port);
}

bool IsLoopbackHost(const std::string& host) {
  std::string name = host;
  // Lower-cased first, so "LOCALHOST" matches too.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "localhost" || name == "localhost." || name == "::1") return true;
  // 127.a.b.c, each a number of 0 to 255
  std::string_view rest = name;
  for (int part = 0; part < 4; ++part) {
    int number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc{} || end == rest.data() || number > 255 || (part == 0 && number != 127))
      return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    if (part < 3) {
      if (!rest.starts_with('.')) return false;
      rest.remove_prefix(1);
    }
  }
  return rest.empty();
}

std::string CleartextCredentialsWarning(const BrokerUrlT& broker, bool credentials) {
  // An empty string means there is nothing to warn about.
  if (!credentials || broker.Tls || IsLoopbackHost(broker.Host)) return "";
  return "broker " + BrokerName(broker) +
         ": the user name and password cross the network unencrypted over mqtt://; use mqtts:// to protect "
         "them";
}
