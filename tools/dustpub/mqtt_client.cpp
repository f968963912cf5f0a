#include "dustpub/mqtt_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <mosquitto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "dustpub/pub_errors.h"

namespace {

constexpr int QosAtLeastOnce = 1;
constexpr const char* SystemCaPath = "/etc/ssl/certs";
// CONNACK return codes of MQTT 3.1.1, and the reason codes of MQTT 5 that
// mean the same.
constexpr int ConnAckBadProtocol = 1;
constexpr int ConnAckServerUnavailable = 3;
constexpr int ConnAckBadCredentials = 4;
constexpr int ConnAckNotAuthorised = 5;
constexpr int ReasonBadProtocol = 0x84;
constexpr int ReasonBadCredentials = 0x86;
constexpr int ReasonNotAuthorised = 0x87;
constexpr int ReasonServerUnavailable = 0x88;
constexpr int ReasonServerBusy = 0x89;
// Why an MQTT 5 broker ended a session: another connection with this
// client id took it over.
constexpr int ReasonSessionTakenOver = 0x8E;
constexpr int ReasonFirstError = 0x80;

// The library's texts end in a full stop; dustpub's lines go on after them.
std::string Reason(int result) {
  if (result == MOSQ_ERR_CONN_LOST || result == MOSQ_ERR_NO_CONN) return "connection lost";
  std::string text = mosquitto_strerror(result);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void CheckReadable(const std::string& file) {
  if (file.empty()) return;
  std::FILE* stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) throw EPubFileError(file, errno);
  std::fclose(stream);
}

// OpenSSL's reason for refusing the broker's certificate, with what to look
// at for the usual ones: the library itself says only "certificate verify
// failed".
std::string CertificateProblem(long error, const MqttSettingsT& settings) {
  std::string problem = "the broker's certificate: ";
  switch (error) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return problem + X509_verify_cert_error_string(error) + "; it is not made out to " +
             settings.Broker.Host;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return problem + X509_verify_cert_error_string(error) + "; it is not signed by a CA of " +
             (settings.CaFile.empty() ? std::string("the system's (give --cafile)") : settings.CaFile);
    default: return problem + X509_verify_cert_error_string(error);
  }
}

// A key file with a pass phrase would make OpenSSL ask on the terminal: refuse instead.
int NoPassPhrase(char*, int, int, void*) { return 0; }

}  // namespace

// OpenSSL's check of the broker's certificate, with its verdict kept: by
// the time the library reports the failure, the connection it was made on
// is gone.
int MqttClientT::VerifyBrokerCertificate(X509_STORE_CTX* store, void* self) {
  const int verified = X509_verify_cert(store);
  if (verified <= 0) static_cast<MqttClientT*>(self)->CertificateError = X509_STORE_CTX_get_error(store);
  return verified;
}

MqttClientT::MqttClientT(const MqttSettingsT& settings) : Settings(settings) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mosquitto_lib_init(); });
  Client = mosquitto_new(Settings.ClientId.c_str(), true, this);
  if (Client == nullptr)
    throw EPubFailure(std::string("cannot create an MQTT client: ") + std::strerror(errno));
  // A constructor that throws runs no destructor.
  try {
    Configure();
  } catch (...) {
    mosquitto_destroy(Client);
    SSL_CTX_free(TlsContext);
    throw;
  }
}

void MqttClientT::Configure() {
  mosquitto_connect_callback_set(Client, [](struct mosquitto* mosq, void* self, int code) {
    auto* client = static_cast<MqttClientT*>(self);
    if (code == 0) {
      client->Pending.ConnAcked = true;
      // The library formats a log line for every packet while a log callback
      // is set; it is there only for the reason of a failed handshake.
      mosquitto_log_callback_set(mosq, nullptr);
    } else {
      client->RefusedCode = code;
    }
  });
  mosquitto_disconnect_v5_callback_set(
      Client, [](struct mosquitto*, void* self, int reason, const mosquitto_property*) {
        // The library tells of the end twice: the broker's reason, then
        // its own closing of the socket.
        auto* client = static_cast<MqttClientT*>(self);
        if (client->DisconnectReason < 0) client->DisconnectReason = reason;
      });
  mosquitto_publish_callback_set(Client, [](struct mosquitto*, void* self, int mid) {
    static_cast<MqttClientT*>(self)->Pending.Acks.push_back(mid);
  });
  mosquitto_message_callback_set(Client, [](struct mosquitto*, void* self,
                                            const struct mosquitto_message* message) {
    std::string payload(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen));
    static_cast<MqttClientT*>(self)->Pending.Messages.emplace_back(message->topic, std::move(payload));
  });
  mosquitto_log_callback_set(Client, [](struct mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR) static_cast<MqttClientT*>(self)->LastLibError = text;
  });
  if (Settings.Mqtt5) mosquitto_int_option(Client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  // dustpub bounds what is in flight itself.
  mosquitto_max_inflight_messages_set(Client, 0);
  // Each row is a small packet of its own: Nagle's algorithm would hold it
  // back for the previous one's TCP acknowledgement.
  mosquitto_int_option(Client, MOSQ_OPT_TCP_NODELAY, 1);

  if (!Settings.Username.empty())
    Check(mosquitto_username_pw_set(Client, Settings.Username.c_str(),
                                    Settings.Password.empty() ? nullptr : Settings.Password.c_str()),
          "user name");
  if (Settings.Broker.Tls) {
    CheckReadable(Settings.CaFile);
    CheckReadable(Settings.Cert);
    CheckReadable(Settings.Key);
    ConfigureTls();
  }
  if (!Settings.WillTopic.empty())
    Check(
        mosquitto_will_set(Client, Settings.WillTopic.c_str(), static_cast<int>(Settings.WillPayload.size()),
                           Settings.WillPayload.data(), QosAtLeastOnce, true),
        "will");
}

// A TLS context of dustpub's own, which the library is given as it is: the
// library's own check of the certificate says only "certificate verify
// failed", whatever the cause. OpenSSL checks the host name here, so that
// its verdict names that cause too.
void MqttClientT::ConfigureTls() {
  TlsContext = SSL_CTX_new(TLS_client_method());
  if (TlsContext == nullptr) throw EPubFailure("cannot create a TLS context");
  const auto failed = [](const std::string& file) {
    const unsigned long error = ERR_get_error();
    const char* reason = error == 0 ? nullptr : ERR_reason_error_string(error);
    return EBrokerRefused(std::string(ErMsgTlsRefused) + " (TLS files): " + file + ": " +
                          (reason != nullptr ? reason : "cannot be used"));
  };
  SSL_CTX_set_min_proto_version(TlsContext, TLS1_2_VERSION);
  const char* caFile = Settings.CaFile.empty() ? nullptr : Settings.CaFile.c_str();
  if (SSL_CTX_load_verify_locations(TlsContext, caFile, caFile == nullptr ? SystemCaPath : nullptr) != 1)
    throw failed(caFile == nullptr ? SystemCaPath : Settings.CaFile);
  if (!Settings.Cert.empty()) {
    SSL_CTX_set_default_passwd_cb(TlsContext, NoPassPhrase);
    if (SSL_CTX_use_certificate_chain_file(TlsContext, Settings.Cert.c_str()) != 1)
      throw failed(Settings.Cert);
    if (SSL_CTX_use_PrivateKey_file(TlsContext, Settings.Key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(TlsContext) != 1)
      throw failed(Settings.Key);
  }
  SSL_CTX_set_verify(TlsContext, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(TlsContext, VerifyBrokerCertificate, this);
  X509_VERIFY_PARAM* verify = SSL_CTX_get0_param(TlsContext);
  if (X509_VERIFY_PARAM_set1_ip_asc(verify, Settings.Broker.Host.c_str()) != 1)
    X509_VERIFY_PARAM_set1_host(verify, Settings.Broker.Host.c_str(), 0);
  Check(mosquitto_void_option(Client, MOSQ_OPT_SSL_CTX, TlsContext), "TLS context");
  // As given: the library's defaults would put its own check back.
  Check(mosquitto_int_option(Client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0), "TLS context");
}

MqttClientT::~MqttClientT() {
  mosquitto_destroy(Client);
  SSL_CTX_free(TlsContext);
}

std::string MqttClientT::TlsFailure() const {
  if (CertificateError >= 0)
    return std::string(ErMsgTlsRefused) + ": " + CertificateProblem(CertificateError, Settings);
  return ErMsgTlsRefused + (LastLibError.empty() ? std::string() : ": " + LastLibError);
}

void MqttClientT::Check(int result, const char* doing) {
  if (result == MOSQ_ERR_SUCCESS) return;
  if (result == MOSQ_ERR_TLS || result == MOSQ_ERR_INVAL)
    throw EBrokerRefused(std::string(ErMsgTlsRefused) + " (" + doing +
                         "): " + (LastLibError.empty() ? Reason(result) : LastLibError));
  throw EPubFailure(std::string(doing) + ": " + Reason(result));
}

void MqttClientT::Connect() {
  const std::string name = BrokerName(Settings.Broker);
  errno = 0;
  const int result =
      mosquitto_connect(Client, Settings.Broker.Host.c_str(), Settings.Broker.Port, Settings.KeepAlive);
  switch (result) {
    case MOSQ_ERR_SUCCESS: return;
    case MOSQ_ERR_EAI: throw ECannotConnect("broker " + name + ": unknown host " + Settings.Broker.Host);
    case MOSQ_ERR_ERRNO: throw ECannotConnect("broker " + name + ": " + std::strerror(errno));
    case MOSQ_ERR_TLS: throw EBrokerRefused("broker " + name + ": " + TlsFailure());
    default: throw ECannotConnect("broker " + name + ": " + Reason(result));
  }
}

int MqttClientT::Socket() const { return mosquitto_socket(Client); }

bool MqttClientT::WantWrite() const { return mosquitto_want_write(Client); }

// The broker ended the session itself: an MQTT 5 broker says why.
void MqttClientT::CheckDisconnected() const {
  const std::string name = BrokerName(Settings.Broker);
  if (DisconnectReason == ReasonSessionTakenOver)
    throw ECannotConnect("broker " + name + ": " + ErMsgTakenOver + " " + Settings.ClientId);
  if (DisconnectReason >= ReasonFirstError)
    throw ECannotConnect("broker " + name + ": disconnected: " + mosquitto_reason_string(DisconnectReason));
}

void MqttClientT::HandleReadable() {
  const int result = mosquitto_loop_read(Client, 1);
  const std::string name = BrokerName(Settings.Broker);
  if (RefusedCode == ConnAckBadProtocol || RefusedCode == ReasonBadProtocol)
    throw EProtocolRefused("broker " + name + ": MQTT 5 refused");
  if (RefusedCode == ConnAckBadCredentials || RefusedCode == ReasonBadCredentials)
    throw EBrokerRefused("broker " + name + ": " + ErMsgBadCredentials);
  if (RefusedCode == ConnAckNotAuthorised || RefusedCode == ReasonNotAuthorised)
    throw EBrokerRefused("broker " + name + ": " + ErMsgNotAuthorised);
  if (RefusedCode == ConnAckServerUnavailable || RefusedCode == ReasonServerUnavailable ||
      RefusedCode == ReasonServerBusy)
    throw ECannotConnect("broker " + name + ": server unavailable");
  if (RefusedCode > 0)
    throw EBrokerRefused(
        "broker " + name + ": connection refused: " +
        (Settings.Mqtt5 ? mosquitto_reason_string(RefusedCode) : mosquitto_connack_string(RefusedCode)));
  CheckDisconnected();
  if (result == MOSQ_ERR_TLS) throw EBrokerRefused("broker " + name + ": " + TlsFailure());
  if (result == MOSQ_ERR_ERRNO) throw ECannotConnect("broker " + name + ": " + std::strerror(errno));
  if (result != MOSQ_ERR_SUCCESS) throw ECannotConnect("broker " + name + ": " + Reason(result));
}

void MqttClientT::HandleWritable() {
  const int result = mosquitto_loop_write(Client, 1);
  if (result == MOSQ_ERR_TLS)
    throw EBrokerRefused("broker " + BrokerName(Settings.Broker) + ": " + TlsFailure());
  if (result != MOSQ_ERR_SUCCESS)
    throw ECannotConnect("broker " + BrokerName(Settings.Broker) + ": " + Reason(result));
}

void MqttClientT::HandleTimers() {
  const int result = mosquitto_loop_misc(Client);
  CheckDisconnected();
  if (result != MOSQ_ERR_SUCCESS)
    throw ECannotConnect("broker " + BrokerName(Settings.Broker) + ": " + Reason(result));
}

int MqttClientT::Publish(const std::string& topic, const std::string& payload, bool retain) {
  int mid = 0;
  const int result = mosquitto_publish(Client, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                       payload.data(), QosAtLeastOnce, retain);
  if (result != MOSQ_ERR_SUCCESS)
    throw ECannotConnect("broker " + BrokerName(Settings.Broker) + ": " + Reason(result));
  return mid;
}

void MqttClientT::Subscribe(const std::string& topic) {
  const int result = mosquitto_subscribe(Client, nullptr, topic.c_str(), QosAtLeastOnce);
  if (result != MOSQ_ERR_SUCCESS)
    throw ECannotConnect("broker " + BrokerName(Settings.Broker) + ": " + Reason(result));
}

void MqttClientT::Disconnect() {
  mosquitto_disconnect(Client);
  mosquitto_loop_write(Client, 1);
}
