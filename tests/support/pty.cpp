/*
 * The tests' pseudo-terminal and the thread that collects its output.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace support {

Pty::Pty(bool collectNow) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  // Programs a test starts do not keep the terminal open after the test has closed it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (collectNow) startCollecting();
}

Pty::~Pty() {
  // The thread has to be joined before the descriptors close, since collect() polls and reads
  // master_ until it sees stop_. A Pty that never started collecting has nothing to join.
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  close(slave_);
  close(master_);
}

void Pty::startCollecting() {
  reader_ = std::thread([this] { collect(); });
}

std::string Pty::slaveName() const {
  const char* name = ttyname(slave_);
  return name != nullptr ? name : "";
}

// Bytes written to the master end arrive as keyboard input at the slave end; a short write fails
// the test.
void Pty::type(std::string_view keys) { EXPECT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

std::string Pty::take() {
  // No output has this size, so the first pass cannot end the loop: two looks, 40 ms apart, must
  // agree.
  std::size_t seen = SIZE_MAX;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::lock_guard lock(mutex_);
    if (output_.size() == seen) break;
    seen = output_.size();
  }
  std::lock_guard lock(mutex_);
  return std::exchange(output_, {});
}

std::string Pty::collected() {
  std::lock_guard lock(mutex_);
  return output_;
}

bool Pty::shows(std::string_view text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (collected().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look catches text that came during the final sleep, and gives a `seconds` of 0 its
  // single check.
  return collected().find(text) != std::string::npos;
}

void Pty::resize(int rows, int columns, pthread_t to) {
  // The size must be in place before the signal, so that a handler asking for it gets the new one.
  resizeUnsignalled(rows, columns);
  pthread_kill(to, SIGWINCH);
}

void Pty::resizeUnsignalled(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
}

termios Pty::modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void Pty::collect() {
  char buffer[4096];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    // The 20 ms timeout lets the loop notice stop_ while the terminal is silent. The mutex is not
    // held here, so take() and collected() need not wait for output.
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace support
