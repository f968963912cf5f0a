#pragma once

#include <stdexcept>
#include <string>

// Failures that end dustpub with status 1, where waiting or retrying cannot
// help; main prints the message as one line.
class EPubFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be read or written: "FILE: reason".
class EPubFileError : public EPubFailure {
public:
  EPubFileError(const std::string& file, int error);
};

constexpr const char* ErMsgBadCredentials = "the broker refused the user name or password";
constexpr const char* ErMsgNotAuthorised = "the broker refused this client: not authorised";
constexpr const char* ErMsgTlsRefused = "TLS with the broker failed";
constexpr const char* ErMsgTakenOver = "ended the session: another connection took over the client id";
constexpr const char* ErMsgLockIsLink = "a symbolic link, not a lock file: remove it";
constexpr const char* ErMsgEmptyPassword = "empty: the password is its first line";

// The broker answered and refused: the same request will be refused again.
class EBrokerRefused : public EPubFailure {
public:
  using EPubFailure::EPubFailure;
};
