/*
 * A printing mode as the program runs it: a Reader on a console that shows nothing (discovery's
 * dots and the index's notice go nowhere; no terminal is needed or touched) and on the POSIX
 * host, its lines on standard output and its failure on standard error.
 */
#include <stdexcept>

#include "cli/cli.h"
#include "host/posix_host.h"
#include "host/standard_output.h"

namespace cli {

namespace {

// The console of a mode: never shown, never asked for a key.
class SilentBackend : public console::Backend {
 public:
  void lineModeWrite(std::string_view) override {}
  void enterFullScreen() override {}
  void present(const console::Page&, int, int, bool) override {}
  std::optional<console::KeyCode> pollKey() override { return std::nullopt; }
  console::KeyCode waitKey(const console::Page&) override {
    throw std::logic_error("a printing mode waits for no key");
  }
  void pause(long) override {}
  bool keyWaiting() override { return false; }
  void handOver(int, int) override {}
  void takeBack() override {}
  void writeAtCursor(std::string_view) override {}
  void reenterScreen() override {}
  void leaveFullScreen(const console::Page&, int) override {}
  void waitKeyLineMode() override {}
};

class StreamOutput : public Output {
 public:
  explicit StreamOutput(host::StandardStream& stream) : stream_(stream) {}
  bool write(std::string_view text) override { return stream_.write(text); }

 private:
  host::StandardStream& stream_;
};

}  // namespace

int runOnStandardOutput(const driver::CommandLine& line) {
  host::endQuietlyOnClosedPipe();
  // --grep reads every issue whole on its workers.
  if (line.action == driver::CommandLine::Action::kGrep) host::keepLargeBlocksInHeap();
  SilentBackend backend;
  console::Console console(backend);
  host::PosixHost host(console);
  reader::Reader r(console, host);
  host::StandardStream standardOutput(1);
  host::StandardStream standardError(2);
  StreamOutput out(standardOutput);
  const bool colour = wantColour(line.colour, host::standardOutputIsTerminal(), host::environmentSet("NO_COLOR"));
  std::string message;
  int status = runMode(r, line, colour, out, message);
  if (!standardOutput.flush()) {
    status = kUnreadable;
    message = standardOutput.failure().empty() ? "" : "cannot write the output: " + standardOutput.failure();
  }
  if (!message.empty()) standardError.write("pxread: " + message + "\n");
  return status;
}

}  // namespace cli
