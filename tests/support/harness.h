/*
 * The headless harness: a whole Reader on a scripted keyboard, a virtual screen and a fake host
 * that serves files from a temporary directory and records command lines. A flow runs until the
 * program ends or the key script runs out; then the test reads the screen as a text plane and an
 * attribute plane.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/headless.h"
#include "reader/reader.h"
#include "support/fake_host.h"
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

class Flow {
 public:
  Flow();

  void keys(std::initializer_list<console::KeyCode> keys);
  void type(std::string_view text) { backend.type(text); }
  // Runs `action` when the program next waits for a key (to look at the screen mid-flow).
  void then(std::function<void()> action) { backend.pushAction(std::move(action)); }
  // Runs the whole program (start-up, screens); a script that runs out ends it.
  void run();

  const console::Page& screen() const { return console.page(console.visiblePage()); }
  std::string row(int r) const { return trimmedRow(screen(), r); }
  std::string runs(int r) const { return attributeRuns(screen(), r); }
  std::uint8_t attrAt(int r, int c) const { return screen().at(r, c).attr; }
  std::uint8_t charAt(int r, int c) const { return screen().at(r, c).ch; }

  TempDir dir;
  support::HeadlessBackend backend;
  console::Console console{backend};
  FakeHost host{console, dir.path()};
  reader::Reader reader{console, host};
  int status = -1;
  bool scriptEnded = false;
};

}  // namespace support
