/*
 * Gives integration tests loopback helpers: a free port, a probe for a listening port, a raw
 * HTTP/1.0 GET and a polling wait, along with a mosquitto broker run as a child process and a
 * libmosquitto subscriber. MosquittoBroker writes its configuration into the test's temporary
 * directory. Start then launches the broker and blocks until every listener in that configuration
 * has logged a fresh opening and accepts a connection, and Stop sends SIGTERM and waits.
 * TestSubscriber connects in its constructor and subscribes only when the broker reports no
 * session. It collects each message under a mutex shared with libmosquitto's loop thread, and its
 * accessors copy that list for WaitUntil to poll.
 */
#include "mqtt_services.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

// Only the exact value "true" counts; "1" or "TRUE" give false.
bool IsCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

std::string ServiceMissing(const std::string& program) {
  // Only checks that the path is executable by this process; "" means it can run, otherwise the
  // message names the program.
  if (access(program.c_str(), X_OK) == 0) return "";
  return program + " is not installed: scripts/deps installs it";
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

// Binding to port 0 lets the kernel pick a free port, which getsockname then reports. The socket
// is closed before returning, so the port is only known free at that moment.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("no free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

// HTTP/1.0 makes the server close the connection after its reply, so reading until recv returns 0
// or an error collects the whole response.
std::string HttpGet(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  std::string response;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
        response.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  // The first space must be the one opening " 200 ", e.g. "HTTP/1.1 200 OK" finds both at index 8;
  // no reply, another status or no header end gives "".
  const size_t body = response.find("\r\n\r\n");
  if (!response.starts_with("HTTP/1.") || response.find(" 200 ") != response.find(' ') ||
      body == std::string::npos)
    return "";
  return response.substr(body + 4);
}

// The condition is evaluated before the time check, so one already true returns true even with a
// zero deadline; past the deadline false comes without evaluating it again.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The port is chosen before the configuration is written and goes on its first listener line; the
// effective user's name fills the user line, with "root" when getpwuid finds no entry. extraConfig
// comes last, so listeners it adds are waited on by Start as well.
MosquittoBroker::MosquittoBroker(const TempDir& dir, std::string extraConfig, bool tls)
    : Dir(dir), PortNumber(FreeLoopbackPort()), Tls(tls) {
  const passwd* user = getpwuid(geteuid());
  std::filesystem::create_directories(Dir.Path("mosquitto-data"));
  Config = Dir.Write("mosquitto.conf", "listener " + std::to_string(PortNumber) +
                                           " 127.0.0.1\n"
                                           "user " +
                                           std::string(user != nullptr ? user->pw_name : "root") +
                                           "\n"
                                           "persistence true\n"
                                           "max_queued_messages 0\n"
                                           "persistence_location " +
                                           Dir.Path("mosquitto-data/") +
                                           "\n"
                                           "log_type error\nlog_type warning\nlog_type notice\n"
                                           "log_type information\n"
                                           "log_dest file " +
                                           Dir.Path("mosquitto.log") + "\n" + extraConfig);
  // Start throws when the broker is not ready within ten seconds, so a constructor that returns
  // leaves a running broker.
  Start();
}

MosquittoBroker::~MosquittoBroker() { Stop(); }

void MosquittoBroker::Start() {
  // Every listener of the configuration, not only dustpub's (a test's
  // subscriber may read on another one, opened a moment later), and opened
  // by this broker: a port that answers may be another test's broker that
  // took the port while this one was stopped.
  const std::string config = ReadFile(Config);
  const std::string logPath = Dir.Path("mosquitto.log");
  std::vector<std::pair<int, size_t>> listeners;  // port, times its opening was logged before
  // Counts this port's "listen socket" lines already in the log, which persists across restarts;
  // after one earlier start the count before launch is 1, and readiness then needs 2.
  const auto opened = [&](int port) {
    const std::string log = ReadFile(logPath);
    const std::string line = "listen socket on port " + std::to_string(port) + ".";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  };
  // Matches "listener N" only at the start of the text or of a line.
  static const std::regex Listener(R"((?:^|\n)listener (\d+))");
  for (std::sregex_iterator m(config.begin(), config.end(), Listener), end; m != end; ++m) {
    const int port = std::stoi((*m)[1].str());
    listeners.emplace_back(port, opened(port));
  }
  LaunchT launch;
  launch.Argv = {"/usr/sbin/mosquitto", "-c", Config};
  launch.Stdin = StdinKind::DevNull;
  Process = std::make_unique<ChildProcess>(launch);
  // Each listener needs both tests: the log count ties the port to this launch, the connect shows
  // it accepts now. A configuration without listener lines is ready at once, as all_of over
  // nothing is true.
  const auto ready = [&] {
    return std::all_of(listeners.begin(), listeners.end(), [&](const std::pair<int, size_t>& listener) {
      return opened(listener.first) > listener.second && Listening(listener.first);
    });
  };
  // On timeout the whole broker log goes into the exception text.
  if (!WaitUntil(ready, std::chrono::seconds(10)))
    throw std::runtime_error("mosquitto did not start: " + ReadFile(logPath));
}

// A stopped broker is left as it is, so the destructor may follow an explicit Stop; a later Start
// launches a new process with the same configuration and port.
void MosquittoBroker::Stop() {
  if (!Process) return;
  Process->Signal(SIGTERM);  // saves the sessions for the next start
  Process->Finish();
  Process.reset();
}

// The port is the one from construction, the first listener; the scheme follows the tls flag only.
std::string MosquittoBroker::Url() const {
  return std::string(Tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(PortNumber);
}

// The object is libmosquitto's user data, cast back in each callback; callbacks run on the loop
// thread, so Subscribed and Received are touched only under Lock.
TestSubscriber::TestSubscriber(int port, const std::string& topic, const std::string& clientId,
                               const std::string& username, const std::string& password)
    : Topic(topic) {
  mosquitto_lib_init();
  // clean_session false asks the broker to keep the session for clientId across disconnects, which
  // the subscribe-once rule below relies on.
  Client = mosquitto_new(clientId.c_str(), false, this);
  if (!username.empty()) mosquitto_username_pw_set(Client, username.c_str(), password.c_str());
  // Subscribed once: the session keeps the subscription across a broker
  // restart, and subscribing again would bring the retained messages twice.
  mosquitto_connect_with_flags_callback_set(Client, [](mosquitto* client, void* self, int code, int flags) {
    // Bit 0 of the CONNACK flags is MQTT's session-present flag.
    constexpr int SessionPresent = 1;
    if (code == 0 && (flags & SessionPresent) == 0)
      mosquitto_subscribe(client, nullptr, static_cast<TestSubscriber*>(self)->Topic.c_str(), 1);
  });
  mosquitto_subscribe_callback_set(Client, [](mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    std::lock_guard<std::mutex> hold(subscriber->Lock);
    subscriber->Subscribed = true;
  });
  mosquitto_message_callback_set(Client, [](mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    std::lock_guard<std::mutex> hold(subscriber->Lock);
    subscriber->Received.push_back(
        {message->topic,
         std::string(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen)),
         message->retain});
  });
  // Reconnects every second with no exponential backoff, so after a broker restart the client
  // returns within about a second.
  mosquitto_reconnect_delay_set(Client, 1, 1, false);
  // The first connect is synchronous with a 60-second keepalive; a broker that is not up makes the
  // constructor throw rather than retry.
  if (mosquitto_connect(Client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS ||
      mosquitto_loop_start(Client) != 0)
    throw std::runtime_error("the test subscriber cannot connect");
  if (!WaitUntil(
          [this] {
            std::lock_guard<std::mutex> hold(Lock);
            return Subscribed;
          },
          std::chrono::seconds(10)))
    throw std::runtime_error("the test subscriber got no SUBACK");
}

// The loop thread is stopped before destroy, so no callback can run on the client or this object
// afterwards.
TestSubscriber::~TestSubscriber() {
  mosquitto_disconnect(Client);
  mosquitto_loop_stop(Client, true);
  mosquitto_destroy(Client);
}

// Returns a copy taken under the lock, so callers can iterate while messages keep arriving.
std::vector<MessageT> TestSubscriber::Messages() {
  std::lock_guard<std::mutex> hold(Lock);
  return Received;
}

// The topic must match exactly, with no wildcard matching, and payloads keep their arrival order.
std::vector<std::string> TestSubscriber::Payloads(const std::string& topic) {
  std::vector<std::string> payloads;
  for (const MessageT& message : Messages())
    if (message.Topic == topic && !message.Retained) payloads.push_back(message.Payload);
  return payloads;
}

// At least count, so extra live messages still satisfy the wait.
bool TestSubscriber::WaitForCount(const std::string& topic, size_t count,
                                  std::chrono::milliseconds deadline) {
  return WaitUntil([&] { return Payloads(topic).size() >= count; }, deadline);
}

// QoS 1, not retained; delivery goes through the loop thread, and the result code is not checked.
void TestSubscriber::Publish(const std::string& topic, const std::string& payload) {
  mosquitto_publish(Client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                    false);
}
