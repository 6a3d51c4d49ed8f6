/*
 * A pseudo-terminal of 80 x 25 for the tests that need a real terminal: the terminal backend's
 * output, and a shell that the host starts on a controlling terminal. A thread collects what is
 * written to the terminal.
 */
#pragma once

#include <termios.h>

#include <pthread.h>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace support {

class Pty {
 public:
  // A test that forks starts collecting after the fork: a child forked while the collecting
  // thread holds the allocator's lock would wait for it for ever.
  explicit Pty(bool collectNow = true);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void startCollecting();
  int slave() const { return slave_; }
  // The terminal's device name, for a child that makes it its controlling terminal by opening it.
  std::string slaveName() const;
  void type(std::string_view keys);

  // Everything written since the last call, once the output has been quiet for a moment.
  std::string take();
  // What was written since the last take(), without taking it.
  std::string collected();
  // Whether what was written since the last take() shows `text` within about `seconds`.
  bool shows(std::string_view text, int seconds);

  // The terminal's new size, signalled as the kernel would signal the terminal's foreground
  // process group (this process is not in it), to the thread `to` that runs the backend.
  void resize(int rows, int columns, pthread_t to = pthread_self());
  // The new size alone, as when the resize was signalled to another process group (the shell
  // while the reader was stopped).
  void resizeUnsignalled(int rows, int columns);

  termios modes() const;

 private:
  void collect();

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

}  // namespace support
