/*
 * Opening an issue: the open-issue step and the article index built from the issue's heading
 * lines in one pass over the file.
 */
#pragma once

#include <string_view>

#include "issue/format.h"
#include "reader/reader.h"

namespace issue {

// Builds the article table of one issue file from its lines, one line at a time. The three heading
// forms are recognised here; lines are numbered from 1, and the lines that a boxed heading
// consumes are numbered too.
class Indexer {
 public:
  explicit Indexer(reader::ArticleTable& table);
  // Examines the next line of the file. Inline, since nearly every line of an issue is prose that
  // no test applies to: only a line that begins like a heading, or the line two after the latest
  // start line (where a section without body is noticed), is examined.
  void addLine(std::string_view line) {
    ++lineNumber_;
    if (boxLinesLeft_ > 0)
      takeBoxLine(line);
    else if (mayBeHeading(line) || lineNumber_ == twoAfterLatest_)
      examine(line);
  }
  // The next line the index must see whatever it holds (a line of a boxed heading being read,
  // or the line two after the latest start line), or 0 when only lines that begin like a heading
  // matter from here on.
  int nextLineToSee() const {
    if (boxLinesLeft_ > 0) return lineNumber_ + 1;
    return twoAfterLatest_ > lineNumber_ ? twoAfterLatest_ : 0;
  }
  // Counts the lines up to `lineNumber` as added without looking at them. For a reader that finds
  // the lines beginning with "=" or "-" by itself: it passes over only lines that begin otherwise
  // and lie before nextLineToSee.
  void passOver(int lineNumber) { lineNumber_ = lineNumber; }
  // Stores the end sentinel after the last line.
  void finish();

 private:
  reader::ArticleEntry& latest() { return table_.entries[table_.articleCount]; }
  reader::ArticleEntry* newEntry();
  // Runs the tests on `line`, then notes the line two after the latest start line anew.
  void examine(std::string_view line);
  void runTests(std::string_view line);
  void takeBoxLine(std::string_view line);

  reader::ArticleTable& table_;
  int lineNumber_ = 0;
  int boxLinesLeft_ = 0;    // lines still to take for the boxed heading being read
  int twoAfterLatest_ = 2;  // the latest entry's start line + 2 (entry 0 starts at 0)
};

// Reads the issue file of `entry` into the article table, showing " Initializing..." on row 25.
// The file stays open on the input channel.
void indexIssue(reader::Reader& r, int entry);

// The way into an issue entry: the Introduction for entry 1, otherwise the issue's index and its
// article list. A file that cannot be read is reported on row 24 and the issue list comes back;
// while a search runs it is passed over instead.
reader::Next openIssueEntry(reader::Reader& r);

// The way back to the last place read (`placeToOpen`, in the issue entry `currentIssue`): the
// issue is indexed, and the article opens in the viewer at the stored top line when the issue
// still holds it under the same number and title; otherwise the article list opens with the bar
// on the first article. A file that cannot be read is reported as openIssueEntry reports it.
reader::Next openLastPlace(reader::Reader& r);

}  // namespace issue
