#pragma once

#include <string>

#include "cmdline/command_end.h"
#include "dustpub/broker_url.h"

struct DustpubOptionsT {
  std::string Log;            // "-" is standard input
  BrokerUrlT Broker;          // --broker
  std::string Sensor;         // --sensor: names the sensor in topics and in Home Assistant
  std::string Topic;          // --topic: prefix of the state and availability topics
  std::string HomeAssistant;  // discovery prefix; empty for no discovery
  std::string Username;
  std::string PasswordFile;
  std::string CaFile;
  std::string Cert;
  std::string Key;
  std::string Textfile;  // empty for none
  std::string State;     // empty: no saved position (standard input)
  bool FromStart = false;
  bool ExitAtEnd = false;
  int GiveUpAfter = 60;  // seconds without a connection before a one-shot replay ends
};

using PubCommandLineT = CommandLineOfT<DustpubOptionsT>;

constexpr int MaxGiveUpAfter = 7 * 24 * 3600;  // seconds
constexpr const char* DefaultDiscoveryPrefix = "homeassistant";

// Where the defaults come from: the machine and the environment, given so tests can choose them.
struct DefaultsSourceT {
  std::string HostName;
  std::string StateDirectory;  // $STATE_DIRECTORY (a service's), may list several
  std::string XdgStateHome;    // $XDG_STATE_HOME
  std::string Home;            // $HOME
};

PubCommandLineT ParseCommandLine(int argc, const char* const* argv, const DefaultsSourceT& defaults);
