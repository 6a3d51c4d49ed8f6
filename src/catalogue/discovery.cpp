/*
 * Issue discovery. Each search path is searched for PELLIWAX.*; a name is accepted by its
 * extension (every name in search path 2), and each accepted file is read only up to its first
 * line that holds "Issue", which gives the title. Files without a title, files that cannot be
 * read and search paths on a drive this host does not have are passed over; issues beyond the
 * catalogue's 98 are passed over too.
 */
#include "catalogue/catalogue.h"

#include "host/host_error.h"
#include "reader/text.h"

namespace catalogue {

namespace {

constexpr std::string_view kIssuePattern = "PELLIWAX.*";
constexpr std::string_view kTitleLineMark = "Issue";
constexpr std::string_view kTitleEnd = "    ";

// Character `position` (1-based) of `name`, or 0 beyond its end.
char charAt(std::string_view name, std::size_t position) { return position <= name.size() ? name[position - 1] : '\0'; }

// A file that cannot be read has no title to show, and is passed over like a file without one.
std::optional<std::string> readTitle(reader::Reader& r, const std::string& path) {
  std::optional<std::string> title;
  try {
    r.host.openInput(path);
    std::string line;
    while (r.host.readLine(line)) {
      if (line.find(kTitleLineMark) == std::string::npos) continue;
      title = cutTitle(line);
      break;
    }
  } catch (const host::HostError&) {
    title.reset();
  }
  r.host.closeInput();
  return title;
}

void searchPath(reader::Reader& r, int n, std::vector<std::string>& paths) {
  std::string& path = r.searchPaths[n];
  if (path.empty()) return;
  if (path.back() != '\\') path += '\\';
  std::string name;
  try {
    name = r.host.findFirst(path + std::string(kIssuePattern));
  } catch (const host::HostError& e) {
    // A drive this host does not have (D:, common in configurations written elsewhere) holds no
    // issue, like a directory that does not exist.
    if (e.number() != host::error::kDeviceUnavailable) throw;
    return;
  }
  for (; !name.empty(); name = r.host.findNext()) {
    if (acceptIssueName(name, n)) paths.push_back(path + name);
  }
}

}  // namespace

bool acceptIssueName(std::string_view name, int pathNumber) {
  if (pathNumber == 2) return true;
  if (charAt(name, 11) == '9' || charAt(name, 10) == '1') return true;
  return charAt(name, 11) == '8' && !name.empty() && static_cast<std::uint8_t>(name.back()) > '6';
}

std::optional<std::string> cutTitle(std::string_view line) {
  std::size_t start = line.find_first_not_of('\t');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = reader::trimLeadingBlanks(line.substr(start));
  std::size_t end = rest.find(kTitleEnd);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

std::optional<std::string> titleOf(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // A line that ends with its LF loses a CR before it, as the input channel reads it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.find(kTitleLineMark) != std::string_view::npos) return cutTitle(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> issueCandidates(reader::Reader& r) {
  std::vector<std::string> paths;
  for (int n = 1; n <= reader::kMaxSearchPaths; ++n) searchPath(r, n, paths);
  return paths;
}

void discoverIssues(reader::Reader& r) {
  reader::IssueCatalogue& cat = r.catalogue;
  for (const std::string& path : issueCandidates(r)) {
    if (cat.entryCount >= reader::kMaxIssueEntries) break;
    std::optional<std::string> title = readTitle(r, path);
    if (!title) continue;
    ++cat.entryCount;
    cat.entries[cat.entryCount] = reader::IssueEntry{path, *title};
    r.console.print(".");
  }
}

}  // namespace catalogue
