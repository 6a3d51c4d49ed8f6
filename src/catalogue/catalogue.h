/*
 * The issue catalogue: discovery of the issue files in the search paths, and the issue select
 * screen that lists them.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader.h"

namespace catalogue {

// Whether the file name `name` (8.3, as the directory search gives it) is taken as an issue when
// found in search path `pathNumber`.
bool acceptIssueName(std::string_view name, int pathNumber);

// The title of an issue from its first line that holds "Issue", or nothing when that line has no
// run of four blanks.
std::optional<std::string> cutTitle(std::string_view line);

// Fills catalogue entries 3 onwards from the search paths, printing one "." per issue added.
void discoverIssues(reader::Reader& r);

// The files of the search paths whose names discovery takes, in the order it looks at them.
// Discovery catalogues each, up to the catalogue's last entry, whose text has a title (titleOf)
// and passes over the others and those that cannot be read.
std::vector<std::string> issueCandidates(reader::Reader& r);

// The title discovery gives a file whose text (as the host reads it whole) is `text`: from its
// first line that holds "Issue" (cutTitle), or nothing when it has no such line.
std::optional<std::string> titleOf(std::string_view text);

// The home screen: the issue list with its bar and key loop.
reader::Next drawIssueSelectScreen(reader::Reader& r);

}  // namespace catalogue
