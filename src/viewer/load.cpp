/*
 * Loading an article. The body is found from the article table alone: the issue file is read
 * again from its first line (or from a line place noted while it was indexed, for a reader that
 * noted them), the lines up to the heading are passed over, and the body runs to
 * the first line that belongs to a heading ("==" at its start, or the rule line anywhere but two
 * lines after the heading) or to the bound that the next entry sets.
 *
 * A body of more than 610 lines keeps its first 610, so the blank tail still fits;
 * the end of the file ends the body without an error (a boxed heading cut short at the end of a
 * file, or a file that shrank since it was indexed); a file that cannot be read again is
 * reported on row 24 and the article list comes back.
 */
#include <utility>

#include "host/host_error.h"
#include "issue/body.h"
#include "issue/format.h"
#include "reader/frame.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Next;
using reader::Reader;

}  // namespace

void readArticleBody(Reader& r) { readArticleBodyFrom(r, {}); }

void readArticleBodyFrom(Reader& r, LinePlace place) {
  int heading = r.articles.entries[r.currentArticle].startLine;
  int last = issue::lastLoadedLine(r.articles, r.currentArticle);
  r.host.closeInput();
  r.host.openInput(r.catalogue.entries[r.currentIssue].path);
  if (place.linesBefore > 0) r.host.seekInput(place.offset);
  if (!r.host.skipLines(heading - place.linesBefore)) return;
  std::string line;
  reader::LineBuffer& buffer = r.buffer;
  for (int n = heading + 1; n <= last; ++n) {
    if (!r.host.readLine(line) || issue::endsBody(line, n, heading)) return;
    ++buffer.lineCount;
    storeArticleLine(buffer.lines[buffer.lineCount], line);
  }
}

Next loadArticle(Reader& r) {
  r.buffer.lineCount = 0;
  // Reading a large issue again takes a moment; the terminal is up to date meanwhile.
  r.console.present();
  try {
    readArticleBody(r);
  } catch (const host::HostError& e) {
    r.host.closeInput();
    r.viewer.openAtLine = 0;
    reader::showPromptRowError(r.console, e.number(), r.catalogue.entries[r.currentIssue].path);
    // A text search result goes back to the results; a view to restore is dropped.
    r.text.viewerBack.reset();
    if (std::exchange(r.text.openLine, 0) != 0) return Next::TextResults;
    return Next::ArticleSelect;
  }
  return Next::ArticleViewer;
}

}  // namespace viewer
