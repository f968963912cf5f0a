#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dustpub/broker_url.h"

struct mosquitto;
struct ssl_ctx_st;
struct x509_store_ctx_st;

struct MqttSettingsT {
  BrokerUrlT Broker;
  std::string ClientId;
  std::string Username;
  std::string Password;
  std::string CaFile;  // empty: the system's CAs
  std::string Cert;
  std::string Key;
  std::string WillTopic;  // retained "offline" here should the connection break
  std::string WillPayload;
  int KeepAlive = 60;  // seconds
  bool Mqtt5 = true;   // else MQTT 3.1.1, for a broker that refuses 5
};

// The broker cannot be reached now (down, refused, unknown host, a lost
// connection): worth trying again later.
class ECannotConnect : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The broker does not speak MQTT 5: worth trying again at once with 3.1.1.
class EProtocolRefused : public ECannotConnect {
public:
  using ECannotConnect::ECannotConnect;
};

// What arrived since the loop last looked.
struct MqttEventsT {
  bool ConnAcked = false;                                     // the broker accepted the connection
  std::vector<int> Acks;                                      // PUBACKs, by message id
  std::vector<std::pair<std::string, std::string>> Messages;  // subscribed topic, payload
};

// One connection to the broker through libmosquitto, driven by the caller's
// poll() on Socket(). A new connection is a new client, so that nothing the
// library queued for the old one is sent twice behind the caller's back.
class MqttClientT {
public:
  // Raises EPubFileError for TLS files that cannot be read.
  explicit MqttClientT(const MqttSettingsT& settings);
  ~MqttClientT();
  MqttClientT(const MqttClientT&) = delete;
  MqttClientT& operator=(const MqttClientT&) = delete;

  // Opens the connection and sends CONNECT; the CONNACK comes as an event.
  // Raises ECannotConnect, or EBrokerRefused where retrying cannot help.
  void Connect();

  int Socket() const;
  bool WantWrite() const;
  // After poll() said so, and at least every keep-alive interval. Raise
  // ECannotConnect when the connection is lost, EBrokerRefused when the
  // broker refused it for good.
  void HandleReadable();
  void HandleWritable();
  void HandleTimers();

  // QoS 1; returns the message id. Raises ECannotConnect.
  int Publish(const std::string& topic, const std::string& payload, bool retain);
  void Subscribe(const std::string& topic);
  // Ends the session cleanly: the will is not sent.
  void Disconnect();

  MqttEventsT& Events() { return Pending; }

private:
  void Configure();
  void ConfigureTls();
  void Check(int result, const char* doing);
  void CheckDisconnected() const;
  // Why TLS failed: OpenSSL's verdict on the broker's certificate, else the library's last error.
  std::string TlsFailure() const;
  static int VerifyBrokerCertificate(struct x509_store_ctx_st* store, void* self);

  MqttSettingsT Settings;
  struct mosquitto* Client = nullptr;
  MqttEventsT Pending;
  int RefusedCode = -1;       // CONNACK code of a refusal
  int DisconnectReason = -1;  // an MQTT 5 broker's reason for ending the session
  std::string LastLibError;   // the library's own last error line (the TLS reason)
  struct ssl_ctx_st* TlsContext = nullptr;
  long CertificateError = -1;  // OpenSSL's verification error, once the broker's certificate failed
};
