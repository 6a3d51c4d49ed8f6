/*
 * The program driver: the start-up in its order, the trampoline that maps each move to its screen,
 * and the exit sequence.
 */
#pragma once

#include "reader/reader.h"

namespace driver {

using reader::Next;
using reader::Reader;

// The configuration, the catalogue's fixed entries and defaults, and issue discovery: the
// collection as the screens and the printing modes read it.
void readCollection(Reader& r);
// readCollection without discovery: the catalogue holds its fixed entries only.
void readCollectionSettings(Reader& r);

// Start-up steps up to drawing the first screen: the song slots, the configuration, the
// catalogue's fixed entries and defaults, issue discovery, song 1.
// Returns Next::End when no issue was found (after printing the message in line mode).
Next startUp(Reader& r);

// Runs the screen or step of `next` and returns the move it chose.
Next enter(Reader& r, Next next);

// The exit: the title rule on row 1, song 1 stopped, the program's end.
Next runExit(Reader& r);

// The whole program: start-up, then the screens until the end. Returns the exit status.
int run(Reader& r);

// The status of a run that ended on the fatal report.
inline constexpr int kFatalStatus = 2;

// The whole program as it runs for the user: run(), and a failure that reaches here ends it with
// the fatal report, its reason shown with it. After the report's key, song 1 is stopped if the
// start-up had started it: no music outlives the run. Returns the exit status.
int runWithFatalReport(Reader& r);

}  // namespace driver
