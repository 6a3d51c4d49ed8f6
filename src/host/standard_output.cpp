/*
 * The standard streams on POSIX. Writes are collected up to 64 KB, the size of a Linux pipe's
 * buffer, so that printing a long article costs a few write() calls.
 */
#include "host/standard_output.h"

#include <signal.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

}  // namespace

bool StandardStream::write(std::string_view text) {
  if (failed_) return false;
  buffer_.append(text);
  return buffer_.size() < kBufferBytes || flush();
}

bool StandardStream::flush() {
  std::size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      if (n < 0 && errno != EPIPE) failure_ = std::strerror(errno);
    }
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return !failed_;
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void endQuietlyOnClosedPipe() {
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}

void keepLargeBlocksInHeap() {
#if defined(__GLIBC__)
  constexpr int kLargestHeapBlock = 4 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  // Freed blocks are kept for the next file rather than handed back at once.
  mallopt(M_TRIM_THRESHOLD, 16 * kLargestHeapBlock);
#endif
}

}  // namespace host
