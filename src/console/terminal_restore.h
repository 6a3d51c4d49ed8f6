/*
 * The terminal backend's signal handling: what gives the terminal back to the shell when the
 * process ends by a signal or at exit, and what Ctrl-Z and continuing do to it. Used by the
 * terminal backend only.
 *
 * Everything a handler needs is in one static record, because a signal handler can reach nothing
 * else. The backend arms it (the bytes and tty modes that give the terminal back) while it holds
 * the terminal, and disarms it when the terminal is the shell's again. Armed, the termination
 * signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) restore the terminal and end the process by the
 * signal itself, the crash signals restore it and are raised again with their default action.
 * Disarmed, every signal takes its default action.
 *
 * Only termios and the POSIX signal calls: the terminal library stays in terminal*.cpp.
 */
#pragma once

#include <termios.h>

#include <string>

namespace console::terminal_restore {

// Installs the handlers for the termination and crash signals, SIGCONT and SIGALRM, and the
// restore at exit, once per process. A signal the program was started with ignored stays ignored.
void installSignalHandlersOnce();

// Arms the restore: on a signal or at exit, `reset` is written to `outputFd` and `modes` (when
// given) are put back on `inputFd`. `resume` is written when the process continues after Ctrl-Z,
// `stop` when Ctrl-Z stops it.
void arm(int inputFd, int outputFd, const std::string& reset, const termios* modes, const std::string& resume = {},
         const std::string& stop = {});
void disarm();
// Replaces what is written when the process continues after Ctrl-Z (a mode switched on meanwhile).
void setResume(const std::string& resume);
// Disarms the restore if it was armed for `outputFd` (a backend on another terminal leaves it).
void disarmFor(int outputFd);

// Puts the stop handler (which writes `stop`) in front of the Ctrl-Z handler the terminal library
// installed, which it calls afterwards.
void wrapStopHandler();
// Puts a counter of resize signals in front of the resize handler the terminal library installed
// (once: it stays). False when the library installed none: no resize is then counted.
bool wrapResizeHandler();
// The resize (SIGWINCH) and continue (SIGCONT) signals so far: after each the terminal's size may
// have changed.
long sizeSignals();
// A descriptor that is readable after such a signal, for a wait on input to wait on too (-1 if
// there is none), and one read of what it holds.
int sizeSignalFd();
void drainSizeSignalFd();

// The wait for the next key as one blocking read() on `inputFd`, which a resize or continue
// signal still ends: armed, such a signal makes the descriptor non-blocking, so that a read()
// that is about to start returns at once and one that blocks returns when restarted. The wait
// arms, THEN looks at sizeSignals(), THEN reads; after the read (whatever it returned) it
// disarms, which makes the descriptor blocking again if a signal made it non-blocking and says
// so. Every path that gives the terminal back (a signal, the exit, a child, Ctrl-Z) also makes it
// blocking again.
void armKeyRead(int inputFd);
bool disarmKeyRead();

// Ctrl-Z takes its default action again: the terminal library's handler would bring the full
// screen back on continuing.
void defaultStopHandling();

// A child program has the terminal: its Ctrl-C and Ctrl-\ are for it, and a signal that ends the
// reader ends `pid` too (0: not known).
void childRunning(bool running);
void childStarted(int pid);

// While a line-mode key is awaited in `raw` modes: they are put back when the process continues.
void beginLineModeKeyWait(const termios& raw);
void endLineModeKeyWait();

}  // namespace console::terminal_restore
