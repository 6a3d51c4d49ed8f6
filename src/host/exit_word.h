/*
 * The word EXIT in the interactive shell of D. The hint above that shell says "Type EXIT to
 * return"; POSIX shells know only "exit", so the shell is given a function EXIT that calls exit,
 * through the start-up hook each common shell offers, with nothing else of the user's set-up
 * changed (no start-up file replaced, no option set):
 *
 *   bash    imports functions from its environment: BASH_FUNC_EXIT%%.
 *   zsh     reads $ZDOTDIR/.zshenv before any other file of the user's: a private ZDOTDIR whose
 *           .zshenv defines EXIT, puts the user's ZDOTDIR back (or unsets it) and reads the user's
 *           own .zshenv, so that .zshrc and the rest are read from the user's place.
 *   sh, dash, ksh, mksh, yash, posh, ash: when interactive they read the file $ENV names: a private
 *           file that defines EXIT, puts the user's ENV back (or unsets it) and reads the file the
 *           user's ENV names, expanded as the shell would have expanded it.
 *
 * Other shells get nothing. The private files live in a directory of their own (mkdtemp under
 * $TMPDIR or /tmp), removed when the object goes, after the shell has ended.
 */
#pragma once

#include <string>
#include <vector>

namespace host {

class ExitWord {
 public:
  // Prepares the hook for `interpreter` (a path or a name; its last component tells the shell).
  explicit ExitWord(const std::string& interpreter);
  ~ExitWord();
  ExitWord(const ExitWord&) = delete;
  ExitWord& operator=(const ExitWord&) = delete;

  // NAME=value settings for the shell's environment, each replacing the reader's own of that name.
  const std::vector<std::string>& variables() const { return variables_; }

 private:
  // Writes `text` as `name` in the private directory (made on first use); its path, "" on failure.
  std::string writePrivate(const std::string& name, const std::string& text);

  std::string directory_;
  std::vector<std::string> files_;
  std::vector<std::string> variables_;
};

}  // namespace host
