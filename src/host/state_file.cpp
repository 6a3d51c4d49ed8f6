/*
 * State files on POSIX. Replacing writes a file made by mkstemp in the same directory, so two
 * readers saving at once never write into one file, then fsync and rename: rename is atomic
 * within a directory, and the sync before it makes sure the new name never points at a file
 * whose bytes are not yet on the disk.
 */
#include "host/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

constexpr const char* kProgramDirectory = "pxread";
constexpr mode_t kDirectoryMode = 0700;

// An environment variable that names an absolute path; the XDG rules ignore relative ones.
std::string absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Makes `directory` and those above it that are missing.
bool makeDirectories(const std::string& directory) {
  if (directory.empty()) return true;
  struct stat existing {};
  if (stat(directory.c_str(), &existing) == 0) return S_ISDIR(existing.st_mode);
  const std::size_t slash = directory.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeDirectories(directory.substr(0, slash))) return false;
  return mkdir(directory.c_str(), kDirectoryMode) == 0 || errno == EEXIST;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string stateFilePath(std::string_view name) {
  std::string base = absoluteFromEnvironment("XDG_STATE_HOME");
  if (base.empty()) {
    const std::string home = absoluteFromEnvironment("HOME");
    if (home.empty()) return "";
    base = home + "/.local/state";
  }
  return base + "/" + kProgramDirectory + "/" + std::string(name);
}

std::string readStateFile(const std::string& path) {
  if (path.empty()) return "";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    char chunk[16 * 1024];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) bytes.clear();
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
      if (bytes.size() > kMaxStateFileBytes) {
        bytes.clear();
        break;
      }
    }
  }
  close(fd);
  return bytes;
}

bool replaceStateFile(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.find_last_of('/');
  if (path.empty() || slash == std::string::npos) return false;
  if (!makeDirectories(path.substr(0, slash))) return false;
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool written = writeAll(fd, bytes) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

std::string canonicalDirectory(const std::string& directory) {
  char* resolved = realpath(directory.empty() ? "." : directory.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace host
