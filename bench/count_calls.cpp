/*
 * A preload library for the peers benchmark: it counts the calls a program makes on its way to
 * the terminal (write() to a terminal and its bytes, poll() with a zero timeout, sigaction()) and
 * on its way from the keyboard (read() and every poll() or ppoll()) in a
 * file that the benchmark maps too, so that the benchmark can read the counts between two keys.
 * The file is named by PX_CALL_COUNTS; without it nothing is counted. What the counting itself
 * costs the program is kept to a few instructions per call, alike for every program measured.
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

// Whether a descriptor is a terminal, asked once per descriptor: isatty() is a system call of its
// own, and asked at every write it would add one to each write the measured program makes, so a
// program that writes twice per key would pay for two more than one that writes once. A
// descriptor closed or replaced is asked again.
constexpr int kKnownDescriptors = 1024;
std::atomic<signed char> gTerminal[kKnownDescriptors];  // 0 not asked, 1 a terminal, -1 not

bool isTerminal(int fd) {
  if (fd < 0 || fd >= kKnownDescriptors) return isatty(fd) != 0;
  signed char known = gTerminal[fd].load(std::memory_order_relaxed);
  if (known == 0) {
    known = isatty(fd) ? 1 : -1;
    gTerminal[fd].store(known, std::memory_order_relaxed);
  }
  return known > 0;
}

void forget(int fd) {
  if (fd >= 0 && fd < kKnownDescriptors) gTerminal[fd].store(0, std::memory_order_relaxed);
}

}  // namespace

extern "C" int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  forget(fd);
  return real(fd);
}

extern "C" int dup2(int from, int to) {
  static auto real = next<int (*)(int, int)>("dup2");
  forget(to);
  return real(from, to);
}

extern "C" int dup3(int from, int to, int flags) {
  static auto real = next<int (*)(int, int, int)>("dup3");
  forget(to);
  return real(from, to, flags);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t n = real(fd, data, size);
  if (bench::CallCounts* c = counts(); c != nullptr && isTerminal(fd)) {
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
