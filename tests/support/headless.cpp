/*
 * The scripted, terminal-less backend used by the flow tests.
 */
#include "support/headless.h"

namespace support {

void HeadlessBackend::type(std::string_view text) {
  for (char ch : text) pushKey(console::KeyCode::character(static_cast<std::uint8_t>(ch)));
}

std::optional<console::KeyCode> HeadlessBackend::nextKey() {
  if (!typedAhead_.empty()) {
    console::KeyCode key = typedAhead_.front();
    typedAhead_.pop_front();
    return key;
  }
  while (!script_.empty()) {
    Step step = std::move(script_.front());
    script_.pop_front();
    if (!step.action) return step.key;
    step.action();
  }
  return std::nullopt;
}

// Only a key already typed is there to be polled: scripted keys are typed when the program waits
// for one, so work that polls between its steps (the text search) runs to its end unless a test
// types ahead.
std::optional<console::KeyCode> HeadlessBackend::pollKey() {
  if (typedAhead_.empty()) return std::nullopt;
  console::KeyCode key = typedAhead_.front();
  typedAhead_.pop_front();
  return key;
}

console::KeyCode HeadlessBackend::waitKey(const console::Page&) {
  std::optional<console::KeyCode> key = nextKey();
  if (!key) throw ScriptEnded();
  return *key;
}

void HeadlessBackend::leaveFullScreen(const console::Page& page, int cursorRow) {
  leftFullScreen = true;
  for (int r = 1; r < cursorRow; ++r) {
    std::string text = console::rowText(page, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    transcript += text + "\n";
  }
}

}  // namespace support
