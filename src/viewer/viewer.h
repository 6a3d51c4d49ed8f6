/*
 * The article viewer: the line buffer is filled from an issue file (or with the built-in
 * Introduction), shown 21 lines at a time between the rules with the newsletter's markup turned
 * into colour, and scrolled, paged and marked by the key loop.
 *
 * Buffer lines are numbered from 1 and are exactly 80 characters each. While an article is shown
 * the buffer also holds 20 blank lines after it, so that its last line can be scrolled up to the
 * first text row; the article's own length is lineCount - 20.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "issue/body.h"
#include "reader/reader.h"
#include "viewer/article_line.h"

namespace viewer {

// The stored line and the body's bounds are the issue room's, shared with the text search.
using issue::kLineWidth;
using issue::kMaxArticleLines;
using issue::kTailLines;
using issue::lastBodyLine;
using issue::storeArticleLine;

// Reads the body of the current article from its issue file into the line buffer (empty
// before), reopening the file on the input channel. A file that cannot be read throws.
void readArticleBody(reader::Reader& r);

// Where a line of an issue file begins: after `linesBefore` lines, at byte `offset`
// (host::Host::inputOffset).
struct LinePlace {
  int linesBefore = 0;
  std::uint64_t offset = 0;
};
// readArticleBody, reading the file from `place`, a line at or before the article's heading line
// noted while the file was indexed, instead of from its first line.
void readArticleBodyFrom(reader::Reader& r, LinePlace place);

// The column ratings are compared at in the article in the line buffer: the column before the
// first "Rate" of line 1, below 1 when line 1 holds none.
int rateColumnOf(const reader::LineBuffer& buffer);
// The same for an article whose stored line 1 is `firstLine`.
int rateColumnOf(std::string_view firstLine);

// Reads the body of the current article from its issue file into the line buffer. A file that
// can no longer be read is reported on row 24 and the article list comes back.
reader::Next loadArticle(reader::Reader& r);

// Fills the line buffer with the built-in Introduction and its song lines.
reader::Next buildIntroduction(reader::Reader& r);
// The Introduction opened from its entry on the issue list: Esc there goes to the issue list.
reader::Next openIntroduction(reader::Reader& r);
// Esc in the Introduction that "?" opened over another screen (buildIntroduction, with that
// screen kept in the Reader's HelpReturn): the screen as "?" left it, the bar or the article's place and marks.
reader::Next backFromHelp(reader::Reader& r);

// Opens the viewer on the article in the line buffer: frame, title, author, the blank tail, the
// scroll-in, then the key loop. Returns the move that leaves the viewer.
reader::Next openArticleViewer(reader::Reader& r);

// The viewer again on the article, place, marks and find the state holds: no scroll-in, nothing
// reset.
reader::Next resumeArticleViewer(reader::Reader& r);

// Draws text rows 3 to 23 and the status text on row 25 from the viewer's state; lines whose
// cells `drawn` holds already are copied from it, the others rendered into it.
void redrawArticleViewer(reader::Reader& r, RenderedLines& drawn);
// The same with every line rendered.
void redrawArticleViewer(reader::Reader& r);

// "F": asks for a term on row 24 and places the first line that holds it in view, highlighted.
void findText(reader::Reader& r);
// "R": the next line after the last match that holds the term; without one the highlight goes.
bool matchToRepeat(const reader::Reader& r);
// Line `n` placed and highlighted as a find match of the term, when it holds the term.
void placeFoundLine(reader::Reader& r, int n);
void repeatFind(reader::Reader& r);
// Where the find highlight starts for a match at `column` of the stored line `line`: on a line
// with a heading's " _____", which is drawn six columns to the left without it, the highlight
// moves with the text (and may start left of column 1).
int highlightColumn(std::string_view line, int column);

// "W" and "P": the marked lines, or the whole article with its blank tail when nothing is marked,
// to a file or a printer named on row 24. A file or device that fails is reported on row 24.
void saveLines(reader::Reader& r);
void printLines(reader::Reader& r);

// "G": in an article whose line 1 begins "Location", fetches the file named on the current row
// with the FTP command, up to the configured number of tries, until it has arrived here.
bool fileListArticle(const reader::Reader& r);
void retrieveFile(reader::Reader& r);
// "E": hands the address on the current row to the mail command.
bool addressOnRow(const reader::Reader& r);
void sendMail(reader::Reader& r);

// The key loop: draws the rows and the status, then again after every key that does not leave
// the viewer; returns when a key leaves it.
reader::Next viewerKeyLoop(reader::Reader& r);

}  // namespace viewer
