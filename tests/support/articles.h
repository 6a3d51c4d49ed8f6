/*
 * Issue texts for the viewer's flow tests: one article with a heading of the test's choosing,
 * shown in the viewer when the flow runs.
 */
#pragma once

#include <string>
#include <vector>

#include "support/harness.h"

namespace support {

inline std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// An issue whose first heading (line 2) is `heading`, followed by `body`; a closing heading after
// a blank line ends the body there.
inline std::string issueWith(const std::string& heading, const std::vector<std::string>& body) {
  return "Pelliwax Issue 87    1997\n" + heading + "\n" + joinedLines(body) + "\n=--[Next] [Someone]\nnext body\n";
}

// The flow's only issue (entry 3) holds `issueText`; the flow starts in the viewer on its first
// article.
inline void openFirstArticle(Flow& f, const std::string& issueText) {
  f.dir.write("PELLIWAX.087", issueText);
  f.startAtArticle(3, 1);
}

// The same through the issue list and the article list, with the keys a user presses: for the
// tests of the whole way there.
inline void openFirstArticleByKeys(Flow& f, const std::string& issueText) {
  f.dir.write("PELLIWAX.087", issueText);
  f.keys({key::kDown, key::kEnter, key::kEnter});
}

// "line 1" to "line n".
inline std::vector<std::string> numberedLines(int n) {
  std::vector<std::string> lines;
  for (int k = 1; k <= n; ++k) lines.push_back("line " + std::to_string(k));
  return lines;
}

// `text` as a buffer line holds it: padded with blanks to 80 characters.
inline std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

}  // namespace support
