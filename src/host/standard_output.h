/*
 * The standard streams for the modes that print the collection: buffered writes to standard
 * output or standard error, whether standard output is a terminal, and whether an environment
 * variable is set.
 *
 * A closed pipe ends the program as it ends cat and grep: the signal it brings is put back to its
 * default action (a parent may have left it ignored), so the first write after the reader has
 * gone ends the process by that signal, quietly. Should the signal be blocked all the same, the
 * write fails with EPIPE and the stream says so; nothing is printed about it.
 */
#pragma once

#include <string>
#include <string_view>

namespace host {

class StandardStream {
 public:
  // 1 for standard output, 2 for standard error.
  explicit StandardStream(int fd) : fd_(fd) {}
  ~StandardStream() { flush(); }
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  // Adds `text`, writing it out when the buffer is full. False once a write has failed (the reader
  // of a pipe is gone, a disk is full): nothing more is written.
  bool write(std::string_view text);
  bool flush();
  bool failed() const { return failed_; }
  // Why the write failed: "" when the reader of a pipe has gone (nothing to tell anyone), else the
  // system's text ("No space left on device").
  const std::string& failure() const { return failure_; }

 private:
  int fd_;
  std::string buffer_;
  bool failed_ = false;
  std::string failure_;
};

// Whether standard output is a terminal.
bool standardOutputIsTerminal();

// Whether the environment holds `name` with a value that is not empty.
bool environmentSet(const char* name);

// A write to a pipe whose reader has gone ends the program by its signal, quietly.
void endQuietlyOnClosedPipe();

// For a run that reads many files and ends: blocks of up to a few megabytes (an issue's text) come
// from the heap and stay there when freed, instead of each being mapped on its own and unmapped
// when freed, which the text search's workers pay for while the others run. Nothing where the C
// library has no such setting.
void keepLargeBlocksInHeap();

}  // namespace host
