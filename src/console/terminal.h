/*
 * The real console backend: the virtual screen on an ncurses terminal.
 *
 * Line mode writes plain text at the terminal's own cursor; full-screen mode runs ncurses on the
 * alternate screen and presents pages by difference against a shadow copy of what the terminal
 * shows. Glyphs go through the code page 437 table (UTF-8 locale) or the terminal's line-drawing
 * set and "?" (any other locale); no byte of a page is written raw.
 *
 * The constructor installs process-wide handlers for SIGINT, SIGTERM, SIGHUP and the crash
 * signals. While a backend holds the terminal in full-screen mode they give it back sane (normal
 * screen, cursor shown, attributes and keypad reset, the saved tty modes) before the process ends:
 * the termination signals exit with status 128 + signal, the crash signals are raised again with
 * their default action. Outside full-screen mode they just take the default action.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/console.h"

namespace console {

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(int inputFd = 0, int outputFd = 1);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void lineModeWrite(std::string_view text) override;
  void enterFullScreen() override;
  void present(const Page& page, int cursorRow, int cursorColumn, bool cursorVisible) override;
  std::optional<KeyCode> pollKey() override;
  KeyCode waitKey(const Page& page) override;
  void pause(long counts) override;
  bool keyWaiting() override;
  void handOver(int cursorRow, int cursorColumn) override;
  void takeBack() override;
  void writeAtCursor(std::string_view text) override;
  void reenterScreen() override;
  void childStarted(int pid) override;
  void setMouse(bool on) override;
  void leaveFullScreen(const Page& page, int cursorRow) override;
  void waitKeyLineMode() override;

  // Whether both descriptors are terminals: the reader runs only on one.
  static bool attachedToTerminal(int inputFd = 0, int outputFd = 1);

  // Why the terminal type that TERM names cannot be driven on `outputFd` (not set, unknown to the
  // terminal database, no cursor addressing), or "" when it can.
  static std::string whyNotDrivable(int outputFd = 1);

  // Whether glyphs are written as UTF-8 (else line drawing and "?").
  bool utf8() const { return utf8_; }

  struct Screen;  // the ncurses side, defined in terminal_screen.h

 private:
  // The full-screen state made current for ncurses, or null in line mode.
  Screen* fullScreen();
  int readLineModeKey();
  std::string resumeModes() const;

  int inputFd_;
  int outputFd_;
  bool utf8_ = false;
  bool mouse_ = false;  // mouse reporting asked for
  std::unique_ptr<Screen> screen_;
};

}  // namespace console
