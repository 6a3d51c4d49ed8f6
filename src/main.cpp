/*
 * pxread: reads the command line, makes sure the terminal can be driven, then builds a Reader on
 * the real terminal and the POSIX host and runs it. A failure ends the program with the fatal
 * report, left readable on the terminal's normal screen, and an exit status that is not 0.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/posix_host.h"

namespace {

using driver::kUsageStatus;

// Answers --help, --version and a wrong command line, and enters the directory named; the status
// to end with, or -1 when the reader is to run as `line` says.
int takeCommandLine(int argc, char** argv, driver::CommandLine& line) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  line = driver::parseCommandLine(arguments);
  switch (line.action) {
    case driver::CommandLine::Action::kHelp: std::fputs(driver::usageText().c_str(), stdout); return 0;
    case driver::CommandLine::Action::kVersion: std::fputs(driver::versionText().c_str(), stdout); return 0;
    case driver::CommandLine::Action::kUsageError:
      std::fprintf(stderr, "pxread: %s\n%s", line.error.c_str(), driver::usageText().c_str());
      return kUsageStatus;
    case driver::CommandLine::Action::kRun: break;
  }
  if (line.directory.empty()) return -1;
  const std::string reason = host::changeDirectory(line.directory);
  if (reason.empty()) return -1;
  std::fprintf(stderr, "pxread: cannot enter %s: %s\n", line.directory.c_str(), reason.c_str());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  driver::CommandLine line;
  if (const int status = takeCommandLine(argc, argv, line); status >= 0) return status;
  // Redirected, the screen's bytes would go into a file while the keys echo unread.
  if (!console::TerminalBackend::attachedToTerminal()) {
    std::fputs("pxread: standard input and output must be a terminal\n", stderr);
    return kUsageStatus;
  }
  // Refused before anything else happens: no issue is looked for and no music is started.
  if (const std::string problem = console::TerminalBackend::whyNotDrivable(); !problem.empty()) {
    std::fprintf(stderr, "pxread: cannot drive this terminal: %s\n", problem.c_str());
    return kUsageStatus;
  }
  console::TerminalBackend backend;
  console::Console console(backend);
  host::PosixHost host(console);
  // The music player shim is installed beside the reader; it is found there when PATH has none.
  host.addCommandDirectory(host::programDirectory());
  reader::Reader reader(console, host);
  reader.settings.mouseOption = line.mouse;
  return driver::runWithFatalReport(reader);
}
