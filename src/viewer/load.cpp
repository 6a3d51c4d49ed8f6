/*
 * Loading an article. The body is found from the article table alone: the issue file is read
 * again from its first line, the lines up to the heading are passed over, and the body runs to
 * the first line that belongs to a heading ("==" at its start, or the rule line anywhere but two
 * lines after the heading) or to the bound that the next entry sets.
 *
 * A body of more than 610 lines keeps its first 610, so the blank tail still fits;
 * the end of the file ends the body without an error (a boxed heading cut short at the end of a
 * file, or a file that shrank since it was indexed); a file that cannot be read again is
 * reported on row 24 and the article list comes back.
 */
#include <algorithm>
#include <utility>

#include "host/host_error.h"
#include "issue/format.h"
#include "reader/frame.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Next;
using reader::Reader;

constexpr std::size_t kTabBlanks = 8;

int startLineOf(const reader::ArticleTable& table, int entry) {
  return entry <= reader::ArticleTable::kLastEntry ? table.entries[entry].startLine : 0;
}

}  // namespace

void readArticleBody(Reader& r) {
  int heading = r.articles.entries[r.currentArticle].startLine;
  int last = lastBodyLine(r.articles, r.currentArticle);
  r.host.closeInput();
  r.host.openInput(r.catalogue.entries[r.currentIssue].path);
  if (!r.host.skipLines(heading)) return;
  std::string line;
  reader::LineBuffer& buffer = r.buffer;
  for (int n = heading + 1; n <= last && buffer.lineCount < kMaxArticleLines; ++n) {
    if (!r.host.readLine(line) || issue::endsBody(line, n, heading)) return;
    ++buffer.lineCount;
    storeArticleLine(buffer.lines[buffer.lineCount], line);
  }
}

void storeArticleLine(std::string& stored, std::string_view text) {
  // Expanding the cut line and cutting the result again gives what replacing one tab after
  // another, cutting after each, gives: a tab only pushes the characters after it to the right.
  stored.clear();
  text = text.substr(0, std::min(text.size(), kLineWidth));
  // Most lines hold no tab: they are copied whole.
  if (text.find('\t') == std::string_view::npos) {
    stored.assign(text);
    stored.resize(kLineWidth, ' ');
    return;
  }
  for (char ch : text) {
    if (stored.size() >= kLineWidth) break;
    if (ch == '\t')
      stored.append(std::min(kTabBlanks, kLineWidth - stored.size()), ' ');
    else
      stored.push_back(ch);
  }
  stored.resize(kLineWidth, ' ');
}

int lastBodyLine(const reader::ArticleTable& table, int article) {
  int next = startLineOf(table, article + 1);
  if (next != 0) return next - 2;
  return startLineOf(table, article + 2) - 4;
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
