#pragma once

#include <optional>
#include <string>

struct BrokerUrlT {
  bool Tls = false;
  std::string Host = "127.0.0.1";
  int Port = 1883;
};

constexpr int MqttPort = 1883;
constexpr int MqttTlsPort = 8883;

// "mqtt://host[:port]" or "mqtts://host[:port]"; an IPv6 address goes in
// brackets. nullopt for anything else, a path or user name included.
std::optional<BrokerUrlT> ParseBrokerUrl(const std::string& url);

// "host:port" as messages name the broker.
std::string BrokerName(const BrokerUrlT& broker);

// True for this machine's own addresses: 127.0.0.0/8, ::1 and localhost.
bool IsLoopbackHost(const std::string& host);

// The warning for a user name and password that would cross the network
// unencrypted (plain mqtt:// to another machine), or "" when there is none.
std::string CleartextCredentialsWarning(const BrokerUrlT& broker, bool credentials);
