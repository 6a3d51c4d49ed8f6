/*
 * The viewer's key loop: one ordered table of key tests after the music keys, then a full redraw
 * after every key that does not leave the viewer, whether it did anything or not (the lines that
 * look as they did for the key before are copied from the cells drawn then). A pager key
 * is first taken as the key it stands for; with the mouse on, the wheel scrolls and clicks do
 * nothing but that redraw.
 *
 * Moving keeps topLine between 1 and the article's length A (1 when A is 0), so row 3 can show
 * any article line with the blank tail below it. While a marked range is extending, Up and Down
 * move its last line instead of the view, End, PgUp and PgDn move it along with the view, and it
 * never passes A downwards or goes below 1 upwards; PgUp does not look at its first line, so the
 * range can become empty.
 *
 * The place shown (issue, article, top line) is stored as the last place read when the viewer is
 * left, whichever key leaves it, and before a program is handed the terminal (D, G, E): never on
 * the keys that only move, so scrolling costs no file write.
 */
#include <utility>

#include "external/external.h"
#include "external/screen_keys.h"
#include "issue/search.h"
#include "issue/text_search.h"
#include "reader/key_rules.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using console::KeyCode;
using reader::always;
using reader::KeyRule;
using reader::kListRows;
using reader::Next;
using reader::Outcome;
using reader::Reader;

constexpr long kScrollOutCounts = 2000;

int articleLength(const Reader& r) { return r.buffer.lineCount - kTailLines; }
reader::MarkRange& range(Reader& r) { return r.viewer.mark; }
bool extending(const Reader& r) { return r.viewer.mark.extending; }

Outcome home(Reader& r) {
  r.viewer.topLine = 1;
  return std::nullopt;
}

Outcome end(Reader& r) {
  int length = articleLength(r);
  if (length > 0) r.viewer.topLine = length;
  if (extending(r)) range(r).last = length;
  return std::nullopt;
}

Outcome up(Reader& r) {
  int& top = r.viewer.topLine;
  reader::MarkRange& m = range(r);
  if (!m.extending) {
    if (top > 1) --top;
    return std::nullopt;
  }
  if (m.first < m.last) {
    // The end of the range on row 3 takes the view up with it.
    if (top == m.last) --top;
    --m.last;
  }
  return std::nullopt;
}

Outcome down(Reader& r) {
  int& top = r.viewer.topLine;
  reader::MarkRange& m = range(r);
  int length = articleLength(r);
  if (m.extending && m.last < length) {
    ++m.last;
    // The end of the range stays on row 22 while there are article lines below it.
    if (m.last == top + kListRows - 1 && m.last < length) ++top;
    return std::nullopt;
  }
  if (top < length) ++top;
  return std::nullopt;
}

Outcome pageUp(Reader& r) {
  int& top = r.viewer.topLine;
  top = top > kListRows ? top - kListRows : 1;
  reader::MarkRange& m = range(r);
  if (m.extending && m.last > kListRows) m.last -= kListRows;
  return std::nullopt;
}

Outcome pageDown(Reader& r) {
  int& top = r.viewer.topLine;
  int length = articleLength(r);
  if (top < length - kListRows)
    top += kListRows;
  else if (length > 0)
    top = length;
  reader::MarkRange& m = range(r);
  if (m.extending && m.last < length - kListRows + 1) m.last += kListRows;
  return std::nullopt;
}

// The first M starts a range at the line on row 3; the second fixes it; later ones do nothing
// until U clears it.
Outcome mark(Reader& r) {
  reader::MarkRange& m = range(r);
  if (m.first != 0) {
    m.extending = false;
    return std::nullopt;
  }
  m = reader::MarkRange{true, true, r.viewer.topLine, r.viewer.topLine};
  return std::nullopt;
}

Outcome unmark(Reader& r) {
  range(r) = reader::MarkRange{};
  return std::nullopt;
}

// The article slides down out of the text area, one row a step: after step s rows 2 to s + 1 are
// empty and rows s + 2 to 23 show lines topLine on, drawn as stored.
void scrollOut(Reader& r) {
  console::Console& c = r.console;
  c.colour(3);
  const std::string blank(kLineWidth, ' ');
  for (int step = 1; step <= kListRows; ++step) {
    c.locate(step + 1, 1);
    c.print(blank);
    for (int j = 1; j <= kListRows + 1 - step; ++j) {
      c.pause(kScrollOutCounts);
      int n = r.viewer.topLine + j - 1;
      if (n > r.buffer.lineCount) continue;
      c.locate(step + 1 + j, 1);
      c.print(r.buffer.lines[n]);
    }
  }
}

// Esc: the Introduction goes back to the issue list, or to the screen "?" opened it over; an
// article to its issue's article list, whose file stays open, and a result of the text search
// to the results.
Outcome leave(Reader& r) {
  scrollOut(r);
  r.console.clear();
  if (std::exchange(r.text.viewerShowsResult, false)) return Next::TextResults;
  if (r.currentArticle == 0) return r.help.screen != Next::End ? Next::BackFromHelp : Next::IssueSelect;
  return Next::ArticleSelect;
}

// The wheel: three lines a notch, as three Ups or Downs, shown in one redraw.
constexpr int kWheelLines = 3;
template <Outcome (*step)(Reader&)>
Outcome wheel(Reader& r) {
  for (int n = 0; n < kWheelLines; ++n) step(r);
  return std::nullopt;
}

// "?" over an article; in the Introduction itself it has nothing to open.
bool overArticle(const Reader& r) { return r.currentArticle != 0; }

// The place the viewer shows, stored for "L" on the issue list. The Introduction is no article of
// the collection and is never stored.
void rememberPlace(Reader& r) {
  if (r.currentIssue < reader::kFirstIssueEntry || r.currentArticle < 1) return;
  reader::storePlace(r, reader::Place{.collection = "",
                                      .issue = r.catalogue.entries[r.currentIssue].path,
                                      .article = r.currentArticle,
                                      .title = r.articles.entries[r.currentArticle].title,
                                      .topLine = r.viewer.topLine});
}

// A key that hands the terminal to another program: the user may close the terminal, or the
// reader be ended, while the program has it.
template <Outcome (*action)(Reader&)>
Outcome placeStoredFirst(Reader& r) {
  rememberPlace(r);
  return action(r);
}

// A command of the viewer that returns to it.
template <void (*command)(Reader&)>
Outcome stay(Reader& r) {
  command(r);
  return std::nullopt;
}

// The key tests after the music keys, in the order the viewer makes them.
const KeyRule kKeyRules[] = {
    {KeyCode::extended(console::scan::kHome), always, home},
    {KeyCode::extended(console::scan::kEnd), always, end},
    {KeyCode::extended(console::scan::kUp), always, up},
    {KeyCode::extended(console::scan::kDown), always, down},
    {KeyCode::extended(console::scan::kPgUp), always, pageUp},
    {KeyCode::extended(console::scan::kPgDn), always, pageDown},
    {KeyCode::character('M'), always, mark},
    {KeyCode::character('U'), always, unmark},
    {KeyCode::character('W'), always, stay<saveLines>},
    {KeyCode::character('P'), always, stay<printLines>},
    {KeyCode::character('F'), always, stay<findText>},
    {KeyCode::character('R'), matchToRepeat, stay<repeatFind>},
    {KeyCode::character('S'), always, issue::askForSearch},
    {KeyCode::character('A'), issue::canContinueSearch, issue::continueSearch},
    {KeyCode::character('G'), fileListArticle, placeStoredFirst<stay<retrieveFile>>},
    {KeyCode::character('E'), addressOnRow, placeStoredFirst<stay<sendMail>>},
    {KeyCode::character('D'), always, placeStoredFirst<external::shellKey>},
    {KeyCode::character('T'), always, issue::askForText<Next::ArticleViewer>},
    {KeyCode::character(console::kEsc), always, leave},
    {KeyCode::character('?'), overArticle, reader::help<Next::ArticleViewer>},
    {KeyCode::extended(console::scan::kWheelUp), reader::mouseOn, wheel<up>},
    {KeyCode::extended(console::scan::kWheelDown), reader::mouseOn, wheel<down>},
};

}  // namespace

Next viewerKeyLoop(Reader& r) {
  RenderedLines drawn;
  for (;;) {
    redrawArticleViewer(r, drawn);
    KeyCode key = reader::resolveAlias(r.console.waitKey(), reader::viewerPagerKeys(), {kKeyRules});
    if (!external::handleMusicKey(r, key))
      if (Outcome next = reader::applyKeyRules(r, key, kKeyRules)) {
        rememberPlace(r);
        return *next;
      }
  }
}

}  // namespace viewer
