/*
 * The host of the headless tests: the real POSIX file services over a temporary directory, but
 * command lines are recorded instead of run. A test can hook the moment a command "runs" to draw
 * on the console as a child program would, and check afterwards what the reader restored.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "host/posix_host.h"

namespace support {

class FakeHost : public host::PosixHost {
 public:
  FakeHost(console::Console& console, std::string directory) : PosixHost(console, std::move(directory)) {}

  void shell(const std::string& commandLine) override {
    commands.push_back(commandLine);
    if (onShell) onShell(commandLine);
  }

  bool readLine(std::string& line) override {
    if (onReadLine) onReadLine();
    return PosixHost::readLine(line);
  }

  std::vector<std::string> commands;  // every command line, in order
  std::function<void()> onReadLine;   // called before every line read from the input channel
  std::function<void(const std::string&)> onShell;
};

}  // namespace support
