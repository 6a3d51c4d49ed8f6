/*
 * The scripted, terminal-less backend used by the flow tests.
 */
#include "console/headless.h"

namespace console {

void HeadlessBackend::type(std::string_view text) {
  for (char ch : text) pushKey(KeyCode::character(static_cast<std::uint8_t>(ch)));
}

// Typed-ahead keys go first; the script advances only once that queue is empty.
std::optional<KeyCode> HeadlessBackend::nextKey() {
  if (!typedAhead_.empty()) {
    KeyCode key = typedAhead_.front();
    typedAhead_.pop_front();
    return key;
  }
  while (!script_.empty()) {
    // Taken off the queue before its action runs, so the action never finds its own step still at
    // the front.
    Step step = std::move(script_.front());
    script_.pop_front();
    if (!step.action) return step.key;
    step.action();
  }
  return std::nullopt;
}

std::optional<KeyCode> HeadlessBackend::pollKey() { return nextKey(); }

KeyCode HeadlessBackend::waitKey(const Page&) {
  std::optional<KeyCode> key = nextKey();
  // pollKey can report an exhausted script as no key; a wait has no such answer, so it throws.
  if (!key) throw ScriptEnded();
  return *key;
}

void HeadlessBackend::leaveFullScreen(const Page& page, int cursorRow) {
  leftFullScreen = true;
  // The cursor's own row is left out: cursorRow 3 adds rows 1 and 2.
  for (int r = 1; r < cursorRow; ++r) {
    std::string text = rowText(page, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    transcript += text + "\n";
  }
}

}  // namespace console
