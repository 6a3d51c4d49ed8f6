/*
 * The open-issue step. Entry 1 is the built-in Introduction; every other entry is indexed from
 * its file. An issue file that cannot be opened or read (it vanished, it is unreadable) does not
 * end the program: the error is shown on row 24 with its number, its text and the file name, a
 * key clears it, and the issue list comes back.
 */
#include "console/fatal.h"
#include "reader/frame.h"
#include "issue/issue.h"

namespace issue {

namespace {

constexpr int kErrorColour = 12;

void reportOpenFailure(reader::Reader& r, const console::FatalError& e) {
  console::Console& c = r.console;
  c.locate(reader::kPromptRow, 2);
  c.colour(kErrorColour, 0);
  std::string text = "Error " + std::to_string(e.number()) + ": " + console::errorText(e.number()) + ": " +
                     r.catalogue.entries[r.currentIssue].path + " (press a key)";
  c.print(text.substr(0, console::kColumns - 1));
  c.waitKey();
  c.locate(reader::kPromptRow, 2);
  c.colour(7, 0);
  c.print(std::string(console::kColumns - 1, ' '));
}

}  // namespace

reader::Next openIssueEntry(reader::Reader& r) {
  if (r.currentIssue == 1) {
    r.currentArticle = 0;
    return reader::Next::Introduction;
  }
  try {
    indexIssue(r, r.currentIssue);
  } catch (const console::FatalError& e) {
    r.host.closeInput();
    reportOpenFailure(r, e);
    return reader::Next::IssueSelect;
  }
  return reader::Next::ArticleSelect;
}

}  // namespace issue
