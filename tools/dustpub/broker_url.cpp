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
  broker.Port = broker.Tls ? MqttTlsPort : MqttPort;
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

  std::string_view host;
  std::string_view port;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = rest.substr(1, close - 1);
    for (const char c : host)
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    if (rest.size() == 1) return std::nullopt;
  } else {
    const size_t colon = rest.find(':');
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
    if (error != std::errc{} || end != port.data() + port.size() || number < 1 || number > MaxPort)
      return std::nullopt;
    broker.Port = number;
  }
  broker.Host = std::string(host);
  return broker;
}

std::string BrokerName(const BrokerUrlT& broker) {
  const bool v6 = broker.Host.find(':') != std::string::npos;
  return (v6 ? "[" + broker.Host + "]" : broker.Host) + ":" + std::to_string(broker.Port);
}
