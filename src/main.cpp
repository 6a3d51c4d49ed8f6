/*
 * pxread: reads the command line; a printing mode (--list, --toc, --cat) runs without a terminal,
 * otherwise it makes sure the terminal can be driven, then builds a Reader on the real terminal and
 * the POSIX host and runs it. A failure ends the program with the fatal
 * report, left readable on the terminal's normal screen, and an exit status that is not 0.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "console/console.h"
#include "console/terminal.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/posix_host.h"
#include "host/standard_output.h"

namespace {

using driver::kUsageStatus;

// Prints the answer to --help or --version as the printing modes print: a closed pipe ends the
// program quietly, and a write that fails (a full disk) is reported with status 2, so that a script
// never takes a lost answer for one given.
int printAnswer(const std::string& text) {
  host::endQuietlyOnClosedPipe();
  host::StandardStream standardOutput(1);
  if (standardOutput.write(text) && standardOutput.flush()) return 0;
  if (!standardOutput.failure().empty())
    std::fprintf(stderr, "pxread: cannot write the output: %s\n", standardOutput.failure().c_str());
  return kUsageStatus;
}

// Answers --help, --version and a wrong command line, and enters the directory named; the status
// to end with, or -1 when the reader or a printing mode is to run.
int takeCommandLine(const driver::CommandLine& line) {
  switch (line.action) {
    case driver::CommandLine::Action::kHelp: return printAnswer(driver::usageText());
    case driver::CommandLine::Action::kVersion: return printAnswer(driver::versionText());
    case driver::CommandLine::Action::kUsageError:
      std::fputs(driver::usageErrorText(line.error).c_str(), stderr);
      return kUsageStatus;
    default: break;
  }
  if (line.directory.empty()) return -1;
  const std::string reason = host::changeDirectory(line.directory);
  if (reason.empty()) return -1;
  std::fprintf(stderr, "pxread: cannot enter %s: %s\n", line.directory.c_str(), reason.c_str());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const driver::CommandLine line = driver::parseCommandLine(arguments);
  if (const int status = takeCommandLine(line); status >= 0) return status;
  // The modes that print the collection need no terminal.
  if (driver::isPrintingMode(line.action)) return cli::runOnStandardOutput(line);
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
