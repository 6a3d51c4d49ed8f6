/*
 * The headless harness: a whole Reader on a scripted keyboard, a virtual screen and a fake host
 * that serves files from a temporary directory and records command lines. A flow runs until the
 * program ends or the key script runs out; then the test reads the screen as a text plane and an
 * attribute plane.
 */
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "reader/reader.h"
#include "support/fake_host.h"
#include "support/headless.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace support {

namespace key {
using console::KeyCode;
inline const KeyCode kF1 = KeyCode::extended(59);
inline const KeyCode kF2 = KeyCode::extended(60);
inline const KeyCode kF3 = KeyCode::extended(61);
inline const KeyCode kF4 = KeyCode::extended(62);
inline const KeyCode kF5 = KeyCode::extended(63);
inline const KeyCode kHome = KeyCode::extended(71);
inline const KeyCode kUp = KeyCode::extended(72);
inline const KeyCode kPgUp = KeyCode::extended(73);
inline const KeyCode kEnd = KeyCode::extended(79);
inline const KeyCode kDown = KeyCode::extended(80);
inline const KeyCode kPgDn = KeyCode::extended(81);
inline const KeyCode kEnter = KeyCode::character(13);
inline const KeyCode kEsc = KeyCode::character(27);
inline const KeyCode kBackspace = KeyCode::character(8);
inline KeyCode ch(char c) { return KeyCode::character(static_cast<std::uint8_t>(c)); }
}  // namespace key

// Text of a page row, trailing blanks removed.
std::string trimmedRow(const console::Page& page, int row);

// The attributes of a row as runs, "1-8:07 9-22:17 23-80:07": columns, then the attribute in hex.
std::string attributeRuns(const console::Page& page, int row);

// The bytes of a file of the shipped sample collection.
std::string readSample(std::string_view name);

// The whole page as 25 lines of text, trailing blanks removed, for failure messages.
std::string dump(const console::Page& page);

class Flow;

// The list row (3 to 23) that shows the bar, or 0; two bars fail the test. The bar of both lists
// covers column 9 on background 1; with `attribute` given, only a cell of exactly that attribute is
// the bar.
int barRow(const Flow& f, int attribute = -1);

class Flow {
 public:
  Flow();

  void keys(std::initializer_list<console::KeyCode> keys);
  void type(std::string_view text) { backend.type(text); }
  // Runs `action` when the program next waits for a key (to look at the screen mid-flow).
  void then(std::function<void()> action) { backend.pushAction(std::move(action)); }
  // Runs the whole program (start-up, screens); a script that runs out ends it.
  void run();

  // Where run() goes after the start-up instead of the issue list: `step` sets what the screens
  // before would have set and returns the move to enter. For tests about one screen, so that they
  // do not depend on the keys that lead there.
  void startAt(std::function<reader::Next(reader::Reader&)> step) { start_ = std::move(step); }
  // Issue entry `entry` is opened as Enter on the issue list opens it: the Introduction for entry
  // 1, otherwise the issue's index and its article list.
  void startAtIssue(int entry);
  // Article `article` of issue entry `entry` is shown as Enter on the article list shows it: the
  // issue is indexed by the open-issue step's own indexing, then the article loads into the viewer.
  void startAtArticle(int entry, int article);

  const console::Page& screen() const { return console.page(console.visiblePage()); }
  std::string row(int r) const { return trimmedRow(screen(), r); }
  std::string runs(int r) const { return attributeRuns(screen(), r); }
  std::uint8_t attrAt(int r, int c) const { return screen().at(r, c).attr; }
  std::uint8_t charAt(int r, int c) const { return screen().at(r, c).ch; }

  TempDir dir;
  // The reader's state files (the last places read) go here, never into the user's own.
  TempDir stateHome;
  ScopedEnv stateHomeEnv{"XDG_STATE_HOME", stateHome.path()};
  support::HeadlessBackend backend;
  console::Console console{backend};
  FakeHost host{console, dir.path()};
  reader::Reader reader{console, host};
  int status = -1;
  bool scriptEnded = false;

 private:
  std::function<reader::Next(reader::Reader&)> start_;
};

}  // namespace support
