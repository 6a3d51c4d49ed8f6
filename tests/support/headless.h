/*
 * A console backend without a terminal, for tests: keys come from a script, presents are counted,
 * line-mode text is kept as a transcript, and animation pauses take no time. When the script has
 * run out, waitKey throws ScriptEnded so the test can look at the state the flow left.
 */
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <stdexcept>

#include "console/console.h"

namespace support {

// Thrown by the scripted keyboard when its script has run out, so a test can end a flow and look at
// the state it left behind.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

class HeadlessBackend : public console::Backend {
 public:
  HeadlessBackend() = default;
  explicit HeadlessBackend(const std::vector<console::KeyCode>& keys) {
    for (console::KeyCode key : keys) pushKey(key);
  }

  void pushKey(console::KeyCode key) { script_.push_back(Step{key, {}}); }
  // A step of the script that runs when the program next asks for a key, before that key is
  // taken: a test looks at the screen or changes the world in the middle of a flow.
  void pushAction(std::function<void()> action) { script_.push_back(Step{console::KeyCode{}, std::move(action)}); }
  // A key the user has already typed: keyWaiting() sees it, and it is read before the script.
  // Scripted keys are typed only when the program asks for a key. Called from onPause, it is a
  // key that arrives during an animation.
  void typeAhead(console::KeyCode key) { typedAhead_.push_back(key); }
  // Plain characters of `text`, one key each.
  void type(std::string_view text);
  std::size_t keysLeft() const { return script_.size(); }

  void lineModeWrite(std::string_view text) override { transcript += text; }
  void enterFullScreen() override { ++fullScreenEntries; }
  void present(const console::Page& page, int, int, bool) override {
    ++presents;
    lastPresented = page;
  }
  std::optional<console::KeyCode> pollKey() override;
  console::KeyCode waitKey(const console::Page& page) override;
  void pause(long counts) override {
    pausedCounts += counts;
    ++pauses;
    if (onPause) onPause();
  }
  bool keyWaiting() override { return !typedAhead_.empty(); }
  void handOver(int, int) override { ++handOvers; }
  void takeBack() override { ++takeBacks; }
  void writeAtCursor(std::string_view text) override { belowChildOutput += text; }
  void reenterScreen() override { ++screenReentries; }
  void setMouse(bool on) override { mouse = on; }
  void leaveFullScreen(const console::Page& page, int cursorRow) override;
  void waitKeyLineMode() override { ++lineModeKeyWaits; }

  std::string transcript;        // everything written in line mode, including what leaveFullScreen prints
  std::string belowChildOutput;  // what the reader wrote below a child program's output
  int fullScreenEntries = 0;
  int presents = 0;
  int handOvers = 0;
  int takeBacks = 0;
  int screenReentries = 0;
  int lineModeKeyWaits = 0;
  long pausedCounts = 0;
  int pauses = 0;
  std::function<void()> onPause;  // called at every animation pause, to look at a frame
  bool leftFullScreen = false;
  bool mouse = false;  // mouse reporting asked for
  console::Page lastPresented{};

 private:
  std::optional<console::KeyCode> nextKey();

  // A step is a key, or an action when `action` is set.
  struct Step {
    console::KeyCode key;
    std::function<void()> action;
  };
  std::deque<Step> script_;
  std::deque<console::KeyCode> typedAhead_;
};

}  // namespace support
