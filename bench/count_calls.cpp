/*
 * A preload library for the peers benchmark: it counts the calls a program makes on its way to
 * the terminal (write() to a terminal and its bytes, poll() with a zero timeout, sigaction()) and
 * on its way from the keyboard (read() and every poll() or ppoll()) in a
 * file that the benchmark maps too, so that the benchmark can read the counts between two keys.
 * The file is named by PX_CALL_COUNTS; without it nothing is counted.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "call_counts.h"

namespace {

bench::CallCounts* counts() {
  static bench::CallCounts* mapped = []() -> bench::CallCounts* {
    const char* path = std::getenv("PX_CALL_COUNTS");
    if (path == nullptr) return nullptr;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* at = mmap(nullptr, sizeof(bench::CallCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<bench::CallCounts*>(at);
  }();
  return mapped;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t n = real(fd, data, size);
  if (bench::CallCounts* c = counts(); c != nullptr && isatty(fd)) {
    c->writes.fetch_add(1);
    if (n > 0) c->bytes.fetch_add(n);
  }
  return n;
}

// Any descriptor: telling a terminal apart would itself be a system call in every read.
extern "C" ssize_t read(int fd, void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (bench::CallCounts* c = counts(); c != nullptr) c->reads.fetch_add(1);
  return real(fd, data, size);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (bench::CallCounts* c = counts(); c != nullptr) {
    c->waits.fetch_add(1);
    if (timeout == 0) c->zeroPolls.fetch_add(1);
  }
  return real(fds, count, timeout);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static auto real = next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  if (bench::CallCounts* c = counts(); c != nullptr) {
    c->waits.fetch_add(1);
    if (timeout != nullptr && timeout->tv_sec == 0 && timeout->tv_nsec == 0) c->zeroPolls.fetch_add(1);
  }
  return real(fds, count, timeout, mask);
}

extern "C" int sigaction(int sig, const struct sigaction* action, struct sigaction* old) {
  static auto real = next<int (*)(int, const struct sigaction*, struct sigaction*)>("sigaction");
  if (bench::CallCounts* c = counts(); c != nullptr) c->sigactions.fetch_add(1);
  return real(sig, action, old);
}
