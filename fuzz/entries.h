/*
 * The entry code of the fuzz targets, shared by the libFuzzer programs and by the regression test
 * that replays the inputs kept in tests/fixtures/fuzz/<name>/. Each entry takes the whole input,
 * builds what it needs in a temporary directory of its own, runs one part (or the whole reader) on
 * a headless console, and checks the properties that part promises.
 *
 * An entry returns normally when the input ran cleanly, also when the reader ended the way it
 * ends for such input (a key script that ran out, a fatal report the program is meant to give).
 * A broken property throws InvariantBroken; any other exception that leaves an entry is a fault as
 * well. The fuzz programs turn both into a crash report; the regression test into a failure.
 */
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fuzz {

struct InvariantBroken : std::logic_error {
  explicit InvariantBroken(const std::string& what) : std::logic_error(what) {}
};

using Input = std::span<const std::uint8_t>;

// PXREAD.CFG: every line through applyConfigurationLine, and the same bytes read from a file by
// readConfiguration on the POSIX host; both must leave the same settings.
void configuration(Input input);
// Discovery over a directory of up to eight issue files cut from the input.
void discovery(Input input);
// The article index built from the input's lines.
void issueIndex(Input input);
// The input as an issue: indexed, every article loaded, opened in the viewer and redrawn.
void articles(Input input);
// The console's line input on the input as key codes.
void lineInput(Input input);
// The text search over one issue: the first line of the input is the phrase (upper-cased, cut
// after 80 bytes), the rest the issue file. The hits with the 32-byte scans and with the 16-byte
// ones alone are those of the viewer's loader, each line tested as the find tests it; and the
// index an IssueText builds from the text is the loader's.
void textSearch(Input input);
// The whole reader over a small fixed collection, the input decoded as keys.
void wholeReader(Input input);
// The terminal's bytes into keys: the input cut into reads and quiet spells, through a
// KeyDecoder.
void terminalKeys(Input input);

struct Entry {
  std::string_view name;  // also the folder of its kept inputs under tests/fixtures/fuzz/
  void (*run)(Input input);
};

std::span<const Entry> entries();
// The entry called `name`, or nullptr.
const Entry* findEntry(std::string_view name);

}  // namespace fuzz
