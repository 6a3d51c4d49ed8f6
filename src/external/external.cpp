/*
 * The music player's commands and the DOS shell. The player is relied on to return at once,
 * leaving the song playing; no result of any command is examined, and nothing the player or the
 * shell prints for it reaches the terminal.
 */
#include "external/external.h"

#include "host/dos_names.h"

namespace external {

// The song's name comes from PXREAD.CFG and reaches the player through /bin/sh: quoted, a name
// such as R&B.MOD or DON'T.MOD stays one word, is never read as shell syntax, and an empty slot
// still sends an argument, the empty word, which the player takes for silence.
std::string playCommand(std::string_view file) { return "cmodtsr " + host::shellWord(file) + " > nul"; }

void playSong(reader::Reader& r, std::string_view file) {
  r.console.pages(1, 0);
  r.host.shellSilently(std::string(kStopCommand));
  r.host.shellSilently(playCommand(file));
  r.console.pages(0, 0);
}

bool handleMusicKey(reader::Reader& r, console::KeyCode key) {
  for (int n = 1; n <= reader::kSongSlots; ++n) {
    if (key.isScan(static_cast<std::uint8_t>(console::scan::kF1 + n - 1))) {
      playSong(r, r.songs[n].file);
      return true;
    }
  }
  return false;
}

void startFirstSong(reader::Reader& r) {
  if (r.songs[1].file.empty()) return;
  r.host.shellSilently(playCommand(r.songs[1].file));
  r.firstSongStarted = true;
}

void stopFirstSong(reader::Reader& r) {
  if (r.songs[1].file.empty()) return;
  r.firstSongStarted = false;
  r.host.shellSilently(std::string(kStopCommand));
}

void dosShell(reader::Reader& r) {
  console::Console& c = r.console;
  c.copyPage(0, 1);
  c.colour(7, 0);
  c.clear();
  c.print("Type");
  c.colour(15);
  c.print(" EXIT");
  c.colour(7);
  c.printLine(" to return to Pelliwax Reader.");
  r.host.shell("COMMAND");
  c.copyPage(1, 0);
}

}  // namespace external
