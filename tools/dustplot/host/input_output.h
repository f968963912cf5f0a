#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* StdStreamName = "-";
constexpr const char* StdinLabel = "(standard input)";

// Hands the bytes of a file, or of standard input for "-", to onChunk a
// fixed-size chunk at a time. Raises EFileError.
void ReadChunks(const std::string& path, const std::function<void(std::string_view)>& onChunk);

bool StandardInputIsTerminal();

// True when output names the same file as input ("-" for standard input),
// whatever links or ".." lead there. False for an output that does not exist yet.
bool SameFile(const std::string& output, const std::string& input);

// True when two output names lead to one file once written, whether it exists yet or not:
// the same file, or the same name in the same directory however the directory is spelt.
bool SameOutputFile(const std::string& a, const std::string& b);

// A new version of an output file, written beside it under a temporary name and
// renamed into place by Commit, so that readers see the old file or the new one,
// never a part. Without Commit (a failure) the temporary file is removed, and so
// it is when the program is ended by SIGINT, SIGTERM or SIGHUP (on Windows by
// Ctrl-C, Ctrl-Break or its console closing). Standard output ("-") and a device
// or pipe are written in place. Raises EFileError.
class OutputFileT {
public:
  explicit OutputFileT(const std::string& path);
  ~OutputFileT();
  OutputFileT(const OutputFileT&) = delete;
  OutputFileT& operator=(const OutputFileT&) = delete;

  // For a program that writes the file itself.
  int Descriptor() const { return Fd; }
  void Write(std::string_view bytes);
  void Commit();

private:
  std::string Name;    // as given, for messages
  std::string Target;  // the file renamed over; empty when written in place
  std::string Temporary;
  int Fd = -1;
  bool Owned = true;  // not standard output
};

// Writes text to a file, or to standard output for "-". Raises EFileError.
void WriteOutput(const std::string& path, std::string_view text);
