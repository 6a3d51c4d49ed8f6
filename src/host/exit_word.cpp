/*
 * The EXIT function for the shell of D (see exit_word.h). The scripts written here run inside
 * the user's shell at its start, so they define one function, put the user's variable back and
 * read the user's own file, and leave no variable of their own behind.
 */
#include "host/exit_word.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "host/dos_names.h"

namespace host {

namespace {

constexpr std::string_view kExitFunction = "EXIT() { exit \"$@\"; }\n";
constexpr std::string_view kHeader = "# Pelliwax Reader: EXIT for the shell of D; removed when the shell ends.\n";
constexpr std::array<std::string_view, 8> kEnvShells = {"sh", "dash", "ash", "ksh", "ksh93", "mksh", "yash", "posh"};

enum class ShellKind { kOther, kBash, kZsh, kEnvFile };

ShellKind kindOf(const std::string& interpreter) {
  std::string_view name = interpreter;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.starts_with('-')) name.remove_prefix(1);
  if (name == "bash") return ShellKind::kBash;
  if (name == "zsh") return ShellKind::kZsh;
  for (std::string_view shell : kEnvShells) {
    if (name == shell) return ShellKind::kEnvFile;
  }
  return ShellKind::kOther;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The line that gives `name` back the user's value, or unsets it when the user had none.
std::string restoreLine(const char* name, const std::optional<std::string>& value) {
  return value ? std::string(name) + "=" + shellWord(*value) + "\n" : std::string("unset ") + name + "\n";
}

// The private $ENV file. The user's ENV is expanded as the shell expands ENV (parameters, command
// substitution, arithmetic): an unquoted here-document does just that, whatever quotes the value
// holds. Only its first line is taken: ENV names one file.
std::string envScript(const std::optional<std::string>& userEnv) {
  std::string script = std::string(kHeader) + std::string(kExitFunction) + restoreLine("ENV", userEnv);
  if (!userEnv || userEnv->empty()) return script;
  script += "IFS= read -r pxread_env <<PXREAD_END_OF_ENV\n" + userEnv->substr(0, userEnv->find('\n')) +
            "\nPXREAD_END_OF_ENV\n"
            "if [ -n \"$pxread_env\" ] && [ -r \"$pxread_env\" ]; then . \"$pxread_env\"; fi\n"
            "unset pxread_env\n";
  return script;
}

}  // namespace

ExitWord::ExitWord(const std::string& interpreter) {
  switch (kindOf(interpreter)) {
    case ShellKind::kBash: variables_.emplace_back("BASH_FUNC_EXIT%%=() { exit \"$@\"; }"); break;
    case ShellKind::kZsh: {
      const std::string script =
          std::string(kHeader) + std::string(kExitFunction) + restoreLine("ZDOTDIR", variable("ZDOTDIR")) +
          "if [[ -r \"${ZDOTDIR:-$HOME}/.zshenv\" ]]; then . \"${ZDOTDIR:-$HOME}/.zshenv\"; fi\n";
      if (!writePrivate(".zshenv", script).empty()) variables_.push_back("ZDOTDIR=" + directory_);
      break;
    }
    case ShellKind::kEnvFile: {
      const std::string path = writePrivate("env.sh", envScript(variable("ENV")));
      if (!path.empty()) variables_.push_back("ENV=" + path);
      break;
    }
    case ShellKind::kOther: break;
  }
}

ExitWord::~ExitWord() {
  for (const std::string& file : files_) unlink(file.c_str());
  if (!directory_.empty()) rmdir(directory_.c_str());
}

std::string ExitWord::writePrivate(const std::string& name, const std::string& text) {
  if (directory_.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pxread-shell-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    directory_ = pattern;
  }
  const std::string path = directory_ + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  files_.push_back(path);
  const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
  return written == static_cast<ssize_t>(text.size()) ? path : std::string();
}

}  // namespace host
