/*
 * An article's body as the viewer's loader reads it and the text search matches it, in one copy
 * for both: which file lines it may take after its heading, and each line as the line buffer
 * stores it. Line numbers are file lines, from 1.
 *
 * While an article is shown the line buffer also holds 20 blank lines after it, so that its last
 * line can be scrolled up to the first text row; a body keeps at most the lines that leave room
 * for them.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "reader/reader.h"

namespace issue {

inline constexpr std::size_t kLineWidth = 80;
inline constexpr int kTailLines = 20;
// An article body keeps at most this many lines, so the blank tail always fits the buffer.
inline constexpr int kMaxArticleLines = reader::kMaxBufferLines - kTailLines;

// Stores an issue-file line as a buffer line: cut after 80 characters, padded with blanks to 80,
// and each tab replaced by 8 blanks (the characters pushed past column 80 are lost).
void storeArticleLine(std::string& stored, std::string_view text);

// The last line number the body of `article` may use, from the start lines of the entries after
// it; below the heading's own line when the body is empty.
int lastBodyLine(const reader::ArticleTable& table, int article);

// The last line the loader may take into the body of `article`: the bound of lastBodyLine, cut to
// kMaxArticleLines lines after the heading. The body ends earlier at a line that endsBody, or at
// the end of the file.
int lastLoadedLine(const reader::ArticleTable& table, int article);

}  // namespace issue
