/*
 * Opening an issue: the open-issue step and the article index built from the issue's heading
 * lines in one pass over the file.
 */
#pragma once

#include <string_view>

#include "driver/reader.h"

namespace issue {

// Builds the article table of one issue file from its lines, one line at a time. The three heading
// forms are recognised here; lines are numbered from 1, and the lines that a boxed heading
// consumes are numbered too.
class Indexer {
 public:
  explicit Indexer(driver::ArticleTable& table);
  // Examines the next line of the file.
  void addLine(std::string_view line);
  // Stores the end sentinel after the last line.
  void finish();

 private:
  driver::ArticleEntry& latest() { return table_.entries[table_.articleCount]; }
  driver::ArticleEntry* newEntry();
  void examine(std::string_view line);
  void takeBoxLine(std::string_view line);

  driver::ArticleTable& table_;
  int lineNumber_ = 0;
  int boxLinesLeft_ = 0;  // lines still to take for the boxed heading being read
};

// Reads the issue file of `entry` into the article table, showing " Initializing..." on row 25.
// The file stays open on the input channel.
void indexIssue(driver::Reader& r, int entry);

// The way into an issue entry: the Introduction for entry 1, otherwise the issue's index and its
// article list. A file that cannot be read is reported on row 24 and the issue list comes back.
driver::Next openIssueEntry(driver::Reader& r);

}  // namespace issue
