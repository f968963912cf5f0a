#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

struct mosquitto;

// Why a service program cannot be run here, or "" when it can. The tests
// skip on a developer's machine without it, and fail in CI, where
// scripts/deps installs it.
std::string ServiceMissing(const std::string& program);
#define DUSTPUB_REQUIRE_PROGRAM(program)                                       \
  if (const std::string missing = ServiceMissing(program); !missing.empty()) { \
    if (IsCi())                                                                \
      FAIL() << missing;                                                       \
    else                                                                       \
      GTEST_SKIP() << missing;                                                 \
  }
bool IsCi();

// A loopback TCP port nobody listens on now.
int FreeLoopbackPort();
// True once something accepts connections on the loopback port.
bool Listening(int port);

// The body of an HTTP/1.0 GET of path from the loopback port; "" when it
// cannot be fetched or the status is not 200.
std::string HttpGet(int port, const std::string& path);

// Polls cheap conditions (a received message, a file's content) until true
// or the deadline: never a blind sleep.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

// A mosquitto of the test's own on a free loopback port, with a throwaway
// configuration in dir; stopped when the object goes, also on failure. It
// keeps its sessions across a restart, so that a subscriber misses nothing.
class MosquittoBroker {
public:
  MosquittoBroker(const TempDir& dir, std::string extraConfig = "", bool tls = false);
  ~MosquittoBroker();
  void Start();
  void Stop();
  int Port() const { return PortNumber; }
  std::string Url() const;

private:
  const TempDir& Dir;
  std::string Config;
  int PortNumber;
  bool Tls;
  std::unique_ptr<ChildProcess> Process;
};

struct MessageT {
  std::string Topic;
  std::string Payload;
  bool Retained = false;
};

// A subscriber with a session of its own (QoS 1), reconnecting by itself.
class TestSubscriber {
public:
  TestSubscriber(int port, const std::string& topic, const std::string& clientId = "test-subscriber",
                 const std::string& username = "", const std::string& password = "");
  ~TestSubscriber();
  std::vector<MessageT> Messages();
  // What arrived live on topic, without the retained messages a subscription brings.
  std::vector<std::string> Payloads(const std::string& topic);
  bool WaitForCount(const std::string& topic, size_t count, std::chrono::milliseconds deadline);
  void Publish(const std::string& topic, const std::string& payload);

private:
  struct mosquitto* Client = nullptr;
  std::mutex Lock;
  std::vector<MessageT> Received;
  bool Subscribed = false;
  std::string Topic;
};
