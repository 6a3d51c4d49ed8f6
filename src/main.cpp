/*
 * pxread: builds a Reader on the real terminal and the POSIX host and runs it. A failure that
 * reaches here ends the program with the fatal report, left readable on the terminal's normal
 * screen, and an exit status that is not 0.
 */
#include <cstdio>
#include <exception>

#include "console/console.h"
#include "console/cp437.h"
#include "console/fatal.h"
#include "console/terminal.h"
#include "driver/driver.h"
#include "host/posix_host.h"

namespace {

constexpr int kFatalStatus = 2;

// The detail names a file or command as the user or a file wrote it: its bytes are shown as their
// PC glyphs, so none of them reaches the terminal as a control character.
int report(console::Console& c, int number, const char* location, const char* detail) {
  c.fatalReport(number, location);
  std::fprintf(stderr, "pxread: %s\n", console::cp437ToUtf8(detail).c_str());
  return kFatalStatus;
}

}  // namespace

int main() {
  console::TerminalBackend backend;
  console::Console console(backend);
  host::PosixHost host(console);
  reader::Reader reader(console, host);
  try {
    return driver::run(reader);
  } catch (const console::FatalError& e) {
    return report(console, e.number(), e.location().c_str(), e.what());
  } catch (const std::exception& e) {
    return report(console, console::error::kInternalError, "0000:0000", e.what());
  }
}
