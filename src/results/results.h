/*
 * The text search's results screen: a list screen over the matches, on which the search runs.
 */
#pragma once

#include "reader/reader.h"

namespace results {

// Runs the search while it has issues left, a slice at a time between looks at the keyboard, and
// shows the matches found; returns the move that leaves the screen.
reader::Next drawTextResults(reader::Reader& r);

}  // namespace results
