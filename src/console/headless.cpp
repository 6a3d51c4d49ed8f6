/*
 * The scripted, terminal-less backend used by the flow tests.
 */
#include "console/headless.h"

namespace console {

void HeadlessBackend::type(std::string_view text) {
  for (char ch : text) script_.push_back(KeyCode::character(static_cast<std::uint8_t>(ch)));
}

std::optional<KeyCode> HeadlessBackend::nextKey() {
  while (!script_.empty()) {
    auto step = std::move(script_.front());
    script_.pop_front();
    if (auto* key = std::get_if<KeyCode>(&step)) return *key;
    std::get<std::function<void()>>(step)();
  }
  return std::nullopt;
}

std::optional<KeyCode> HeadlessBackend::pollKey() { return nextKey(); }

KeyCode HeadlessBackend::waitKey(const Page&) {
  std::optional<KeyCode> key = nextKey();
  if (!key) throw ScriptEnded();
  return *key;
}

void HeadlessBackend::leaveFullScreen(const Page& page, int cursorRow) {
  leftFullScreen = true;
  for (int r = 1; r < cursorRow; ++r) {
    std::string text = rowText(page, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    transcript += text + "\n";
  }
}

}  // namespace console
