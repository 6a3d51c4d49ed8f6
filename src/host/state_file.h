/*
 * The reader's own small state files, kept where the XDG base directories put state: under
 * $XDG_STATE_HOME/pxread/ (an absolute XDG_STATE_HOME, else ~/.local/state). They are never
 * written into a collection. A file is replaced whole on each change (written beside, synced,
 * renamed over the old one), so a reader that stops at any moment leaves the old file or the new
 * one, never a mixture. Missing, unreadable or oversized files read as empty; a write that fails
 * leaves the old file and is not reported: the reader runs on without its state.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// A state file is read only up to this size; a larger one is taken as damaged and read as empty.
inline constexpr std::size_t kMaxStateFileBytes = 256 * 1024;

// The path of state file `name`, from the environment as it is now; "" when neither an absolute
// XDG_STATE_HOME nor an absolute HOME is set.
std::string stateFilePath(std::string_view name);

// The bytes of the regular file `path`, or "" when it is missing, no regular file, unreadable or
// larger than kMaxStateFileBytes. Never waits for a writer (a named pipe there reads as empty).
std::string readStateFile(const std::string& path);

// Replaces `path` with `bytes`, making its directory (mode 0700) when needed. False when anything
// failed; the file is then as it was.
bool replaceStateFile(const std::string& path, std::string_view bytes);

// The canonical path of `directory` ("" for the working directory), or "" when it cannot be
// resolved.
std::string canonicalDirectory(const std::string& directory);

}  // namespace host
