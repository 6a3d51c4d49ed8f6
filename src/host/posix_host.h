/*
 * The host services on POSIX: commands through /bin/sh (or $COMSPEC), DOS wildcard search over the
 * directory, a buffered text input channel and a text output channel to a file or, through the
 * CUPS client `lp`, to a printer.
 *
 * DOS names are mapped by dos_names.h and opened case-insensitively. Relative names resolve against
 * the base directory when one is given (tests use a temporary directory without changing the
 * working directory), else against the working directory. Failures throw host::HostError with
 * the BASIC error number.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "host/host.h"

namespace host {

// The directory of the running program (from /proc/self/exe), or "" where it cannot be told.
std::string programDirectory();

// Makes `directory` the working directory; "" when it is, else the reason it is not.
std::string changeDirectory(const std::string& directory);

class PosixHost : public Host {
 public:
  explicit PosixHost(console::Console& console, std::string baseDirectory = "");
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  void shell(const std::string& commandLine) override;
  void shellSilently(const std::string& commandLine) override;

  // Child commands find programs in `directory` after those of their PATH: the reader's own
  // directory, where the music player shim is installed beside it.
  void addCommandDirectory(std::string directory) { commandDirectory_ = std::move(directory); }

  std::string findFirst(const std::string& pattern) override;
  std::string findNext() override;

  void openInput(const std::string& name) override;
  bool readLine(std::string& line) override;
  bool readText(std::string& text) override;
  // A line that lies whole in the buffer is shown there; one that runs over the buffer's end is
  // put together as readLine does.
  bool viewLine(std::string_view& line) override;
  // The buffer's lines up to its last line end; a line that runs over the buffer's end is moved to
  // the buffer's start and the buffer filled up after it first.
  bool viewLines(std::string_view& lines) override;
  void passInput(std::size_t bytes) override { inputPos_ += std::min(bytes, inputEnd_ - inputPos_); }
  // Looks for the line ends in the buffer without copying the lines.
  bool skipLines(int count) override;
  std::uint64_t inputOffset() const override { return bufferOffset_ + inputPos_; }
  void seekInput(std::uint64_t offset) override;
  bool endOfInput() override;
  void closeInput() override;
  bool inputOpen() const override { return inputFd_ >= 0; }
  // With a descriptor of its own for each call, from any number of threads; the input channel is
  // left as it was.
  void readWholeText(const std::string& name, std::string& text) override;
  int wholeTextReaders() const override;

  void openOutput(const std::string& name) override;
  void openPrinter(const std::string& device) override;
  void writeLine(std::string_view line) override;
  void closeOutput() override;

  std::string collectionKey() const override;
  std::string readStateFile(std::string_view name) override;
  void replaceStateFile(std::string_view name, std::string_view bytes) override;

  // Bytes read from files through the input channel since the host was made.
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  // The POSIX path of a DOS name: mapped, made relative to the base directory, and with every
  // component that does not exist as written looked up case-insensitively in its directory.
  // `operation` names the failure (HostError 68) when the name is on a drive that does not exist.
  std::string resolvePath(const std::string& dosName, const char* operation) const;
  // Opens the text file `name` for reading, its status in `info`; the descriptor, or HostError as
  // openInput fails.
  int openReadable(const std::string& name, const char* operation, struct stat& info) const;
  bool fillInput();
  bool topUpInput();
  bool readInputAfter(std::size_t kept, std::size_t want);
  void flushOutput();
  void abandonOutput();
  void checkOutputFree(const std::string& name) const;
  void startSpooler(bool raw, const std::string& name);
  void openOutputFile(const std::string& name);
  void openInPlace(const std::string& target, const std::string& name);
  void runCommand(const std::string& commandLine, bool silent);
  // Waits for the silent command that was started last, if it has not been waited for yet.
  void finishCommand();
  void reapWhenFinished();

  console::Console& console_;
  std::string baseDirectory_;
  std::string commandDirectory_;

  std::vector<std::string> matches_;  // the names of the last findFirst, in the order returned
  std::size_t nextMatch_ = 0;

  int inputFd_ = -1;
  std::string inputName_;
  std::unique_ptr<char[]> inputBuffer_;
  std::size_t inputPos_ = 0;
  std::size_t inputEnd_ = 0;
  std::size_t nextChunk_ = 0;       // bytes the next read of the input file asks for
  bool inputEnded_ = false;         // end of file or a Ctrl-Z: nothing more is read
  std::uint64_t fileOffset_ = 0;    // where in the file the next read() reads
  std::uint64_t bufferOffset_ = 0;  // where in the file the buffer's first byte stands
  std::uint64_t bytesRead_ = 0;
  std::string spanningLine_;  // the line viewLine shows when it runs over the buffer's end

  int outputFd_ = -1;
  std::string outputName_;
  std::string outputTemp_;  // the file being written beside its target, renamed over it at close
  std::string outputTarget_;
  std::string outputBuffer_;
  std::string_view lineEnd_ = "\n";
  pid_t printerPid_ = -1;
  pid_t unfinishedCommand_ = -1;  // a silent command left to finish on its own
  std::thread commandWaiter_;     // waits for it, so that it is reaped when it ends
};

}  // namespace host
