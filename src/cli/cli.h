/*
 * The modes that print the collection on standard output instead of running the screens:
 * --list (the catalogue), --toc (an issue's article list), --cat (one article as the viewer shows
 * it), --grep (every line of every article that holds a phrase). Each reads the collection as the reader does
 * (PXREAD.CFG, the search paths, discovery, the index, the loader), needs no terminal, starts no music and never enters
 * the full screen.
 *
 * Line formats, fields separated by one tab (a tab of an issue file is shown as its glyph, so a
 * field never holds one):
 *   --list   NUMBER <tab> FILE <tab> TITLE     NUMBER is the file's extension as a number ("-"
 *                                              when it is not one), FILE its name as stored
 *   --toc    NUMBER <tab> TITLE <tab> AUTHOR   NUMBER from 1 in the issue's order; a section's
 *                                              author is "-"
 *   --cat    the article's lines as the viewer shows them, blanks at their ends left out
 *   --grep   FILE:ARTICLE:LINE:TEXT            FILE as --list prints it, ARTICLE as --toc numbers
 *                                              it, LINE as the viewer numbers it, TEXT as --cat
 *                                              prints the line (the phrase lit under colour)
 *
 * Exit statuses: 0 when printed, 1 when the issue or article named does not exist or no issue is
 * found (with one line on standard error that says which), 2 when the collection cannot be read.
 * --grep as grep: 0 when a line matched, 1 when none did. An issue file that cannot be read is
 * no issue of the collection, for --grep as for discovery: it is passed over without a word.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "reader/reader.h"

namespace cli {

inline constexpr int kPrinted = 0;
inline constexpr int kNotFound = 1;
inline constexpr int kUnreadable = 2;

// Where a mode's lines go. write() is false once the output can take no more (the reader of a
// pipe has gone): the mode stops there.
class Output {
 public:
  virtual ~Output() = default;
  virtual bool write(std::string_view text) = 0;
};

// Whether the modes print colours: --color=always and --color=never decide; otherwise only onto
// a terminal, and never while NO_COLOR is set.
bool wantColour(driver::ColourChoice choice, bool outputIsTerminal, bool noColourSet);

// The catalogue entry of `word`: an issue number ("87", "087": the number of the file's
// extension) or a file name (as stored, in any case, or the path the search path gives it). 0
// when no issue of the catalogue is meant.
int findIssue(const reader::Reader& r, std::string_view word);

// The article of the issue indexed in `r` that `word` names: its number on the list (1 to the
// article count), or else the first whose title holds `word` (letters in any case). 0 for none.
int findArticle(const reader::Reader& r, std::string_view word);

// The phrase of --grep, given as UTF-8, as the code page 437 bytes an issue would hold for it,
// upper-cased as the text search compares. A byte that begins no UTF-8 character stands for
// itself. Empty when a character has no glyph of the PC's (a tab, a control, "€"): no stored line
// can hold it.
std::optional<std::string> searchPhrase(std::string_view utf8);

// Runs the printing mode of `line` on `r`, whose collection has not been read yet. Lines go to
// `out`; a failure's one line (without "pxread: " and line end) is left in `message`. Returns
// the exit status.
int runMode(reader::Reader& r, const driver::CommandLine& line, bool colour, Output& out, std::string& message);

// The mode of `line` as the program runs it, in the current directory: on the POSIX host,
// printing to standard output and its failure to standard error. Returns the exit status.
int runOnStandardOutput(const driver::CommandLine& line);

}  // namespace cli
