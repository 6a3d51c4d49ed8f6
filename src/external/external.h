/*
 * Outside programs: the resident music player, driven by command lines through the host's
 * interpreter, and the interactive shell that the "D" key gives the user.
 */
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "reader/reader.h"

namespace external {

inline constexpr std::string_view kStopCommand = "cmodtsr> nul";

// "cmodtsr " + the file as one quoted shell word + " > nul".
std::string playCommand(std::string_view file);

// Stops the song that plays and starts `file`, drawing on the hidden page meanwhile so the user's
// screen stays as it was. The player's commands run silently, here and at start-up and exit.
void playSong(reader::Reader& r, std::string_view file);

// The music keys: F1 to F5 play song slot 1 to 5. True when `key` was one of them.
bool handleMusicKey(reader::Reader& r, console::KeyCode key);

// Start-up and exit: song 1 is started alone (no stop first, no page switch) and stopped at the
// end, both only when slot 1 is configured.
void startFirstSong(reader::Reader& r);
void stopFirstSong(reader::Reader& r);

// Gives the user an interactive shell and puts the screen back exactly as it was.
void dosShell(reader::Reader& r);

}  // namespace external
