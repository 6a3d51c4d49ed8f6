/*
 * An article's body bounds and stored lines.
 */
#include "issue/body.h"

#include <algorithm>

namespace issue {

namespace {

constexpr std::size_t kTabBlanks = 8;

int startLineOf(const reader::ArticleTable& table, int entry) {
  return entry <= reader::ArticleTable::kLastEntry ? table.entries[entry].startLine : 0;
}

}  // namespace

void storeArticleLine(std::string& stored, std::string_view text) {
  // Expanding the cut line and cutting the result again gives what replacing one tab after
  // another, cutting after each, gives: a tab only pushes the characters after it to the right.
  stored.clear();
  text = text.substr(0, std::min(text.size(), kLineWidth));
  // Most lines hold no tab: they are copied whole.
  if (text.find('\t') == std::string_view::npos) {
    stored.assign(text);
    stored.resize(kLineWidth, ' ');
    return;
  }
  for (char ch : text) {
    if (stored.size() >= kLineWidth) break;
    if (ch == '\t')
      stored.append(std::min(kTabBlanks, kLineWidth - stored.size()), ' ');
    else
      stored.push_back(ch);
  }
  stored.resize(kLineWidth, ' ');
}

int lastBodyLine(const reader::ArticleTable& table, int article) {
  int next = startLineOf(table, article + 1);
  if (next != 0) return next - 2;
  return startLineOf(table, article + 2) - 4;
}

int lastLoadedLine(const reader::ArticleTable& table, int article) {
  return std::min(lastBodyLine(table, article), table.entries[article].startLine + kMaxArticleLines);
}

}  // namespace issue
