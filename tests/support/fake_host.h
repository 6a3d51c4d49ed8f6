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
  FakeHost(console::Console& console, std::string directory)
      : PosixHost(console, std::move(directory)), console_(console) {}

  // Hands the terminal over and takes it back as the real host does around a child program on the
  // visible page.
  void shell(const std::string& commandLine) override {
    commands.push_back(commandLine);
    const bool handOver = console_.fullScreen() && console_.activePage() == console_.visiblePage();
    if (handOver) console_.handOver();
    if (onShell) onShell(commandLine);
    if (handOver) console_.takeBack();
  }

  // Records the line in `commands` too, so that a test sees every command in order; a silent one
  // never has the terminal handed over.
  void shellSilently(const std::string& commandLine) override {
    commands.push_back(commandLine);
    silentCommands.push_back(commandLine);
    if (onShell) onShell(commandLine);
  }

  void openInput(const std::string& name) override {
    if (onOpenInput) onOpenInput(name);
    PosixHost::openInput(name);
  }

  bool readLine(std::string& line) override {
    if (onReadLine) onReadLine();
    return PosixHost::readLine(line);
  }

  bool viewLine(std::string_view& line) override {
    if (onReadLine) onReadLine();
    return PosixHost::viewLine(line);
  }

  std::string collectionKey() const override {
    ++collectionKeyCalls;
    return PosixHost::collectionKey();
  }

  // Whole files are read through the input channel, on the calling thread, as a host without
  // threads reads them: the hooks above see every read, and a flow runs the same way every time.
  // A test that sets `wholeTextThreads` gets the POSIX host's reads from any thread instead (which
  // no hook sees).
  void readWholeText(const std::string& name, std::string& text) override {
    if (wholeTextThreads)
      PosixHost::readWholeText(name, text);
    else
      Host::readWholeText(name, text);
  }
  int wholeTextReaders() const override { return wholeTextThreads ? PosixHost::wholeTextReaders() : 1; }
  bool wholeTextThreads = false;

  std::vector<std::string> commands;                // every command line, in order
  std::vector<std::string> silentCommands;          // those run by shellSilently, in order
  std::function<void(const std::string&)> onShell;  // the moment a command "runs"
  std::function<void()> onReadLine;                 // called before every line read from the input channel
  // Called before a file is opened on the input channel; may throw to make the open fail.
  std::function<void(const std::string&)> onOpenInput;
  mutable int collectionKeyCalls = 0;  // how often the collection's name was asked for

 private:
  console::Console& console_;
};

}  // namespace support
