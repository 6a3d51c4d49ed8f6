/*
 * Writing and printing. Both keys take the marked range when there is one (none of its lines when
 * its end lies before its start), otherwise the whole buffer: the article and its 20 blank tail
 * lines. Lines go out as stored, all 80 characters; a printout ends with a form feed. The range,
 * the view and the buffer stay as they were; only the find highlight goes.
 *
 * A file or device that cannot be opened or written does not end the program. The
 * error is shown on row 24, a key clears it and the viewer goes on; the channel is closed, and a
 * file written part-way is dropped, keeping the earlier file of that name where the host could
 * write beside it. P opens printer devices only: an entry that names none is an unavailable
 * device, never a file.
 */
#include "host/host_error.h"
#include "reader/frame.h"
#include "reader/text.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Reader;

constexpr std::size_t kMaxFileName = 12;
constexpr std::string_view kDefaultPrinter = "LPT1:";
constexpr std::string_view kFormFeed = "\f";

void writeLines(Reader& r) {
  const reader::MarkRange& m = r.viewer.mark;
  int first = m.active ? m.first : 1;
  int last = m.active ? m.last : r.buffer.lineCount;
  for (int n = first; n <= last; ++n) r.host.writeLine(r.buffer.lines[n]);
}

enum class Channel { kFile, kPrinter };

// Runs `write` on the output channel opened on `name`, a file or printer (W) or a printer only
// (P); a failure, after which the host has closed the channel, is reported on row 24.
template <typename Write>
void writeOutput(Reader& r, const std::string& name, Channel channel, Write write) {
  try {
    if (channel == Channel::kPrinter) {
      r.host.openPrinter(name);
    } else {
      r.host.openOutput(name);
    }
    write();
    r.host.closeOutput();
  } catch (const host::HostError& e) {
    reader::showPromptRowError(r.console, e.number(), name);
  }
}

// The device entered, completed: the default printer, a colon, and binary mode for LPT devices.
std::string deviceName(std::string entry) {
  if (entry.empty()) entry = kDefaultPrinter;
  if (entry.back() != ':') entry += ':';
  if (reader::upperCase(entry.substr(0, 1)) == "L") entry += "BIN";
  return entry;
}

}  // namespace

// Esc at either prompt writes nothing and gives the find highlight back.
void saveLines(Reader& r) {
  std::optional<std::string> name = reader::promptWithoutMatch(r, "Save to file: ");
  if (!name || name->empty() || name->size() > kMaxFileName) return;
  writeOutput(r, *name, Channel::kFile, [&r] { writeLines(r); });
}

void printLines(Reader& r) {
  std::optional<std::string> entry =
      reader::promptWithoutMatch(r, "Print to device (default is 'LPT1:', 'N' to cancel): ");
  if (!entry) return;
  std::string device = deviceName(*entry);
  if (reader::upperCase(device.substr(0, 1)) == "N") return;
  writeOutput(r, device, Channel::kPrinter, [&r] {
    writeLines(r);
    r.host.writeLine(kFormFeed);
  });
}

}  // namespace viewer
