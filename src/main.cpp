/*
 * pxread: builds a Reader on the real terminal and the POSIX host and runs it. A failure that
 * reaches here ends the program with the fatal report, left readable on the terminal's normal
 * screen, and an exit status that is not 0.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/fatal.h"
#include "console/terminal.h"
#include "driver/driver.h"
#include "host/posix_host.h"

namespace {

constexpr int kFatalStatus = 2;

constexpr int kUsageStatus = 2;

// The report shows its reason with it, before the key that ends the program.
int report(console::Console& c, int number, const char* location, const char* detail) {
  c.fatalReport(number, location, std::string("pxread: ") + detail);
  return kFatalStatus;
}

}  // namespace

int main() {
  // Redirected, the screen's bytes would go into a file while the keys echo unread.
  if (!console::TerminalBackend::attachedToTerminal()) {
    std::fputs("pxread: standard input and output must be a terminal\n", stderr);
    return kUsageStatus;
  }
  console::TerminalBackend backend;
  console::Console console(backend);
  host::PosixHost host(console);
  // The music player shim is installed beside the reader; it is found there when PATH has none.
  host.addCommandDirectory(host::programDirectory());
  reader::Reader reader(console, host);
  try {
    return driver::run(reader);
  } catch (const console::FatalError& e) {
    return report(console, e.number(), e.location().c_str(), e.what());
  } catch (const std::exception& e) {
    return report(console, console::error::kInternalError, "0000:0000", e.what());
  }
}
