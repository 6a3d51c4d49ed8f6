/*
 * The text search's hits against the viewer's own lines: what the loader stores for every line
 * of every article, tested as the find tests it, beside what findTextHits finds in the same file
 * read whole; and the article index as text, to compare the index an IssueText builds with the
 * one the loader's line-by-line indexer builds. Shared by the text search's tests and the fuzz
 * entry that checks the scans.
 */
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "issue/issue.h"
#include "issue/text_match.h"
#include "reader/reader.h"
#include "viewer/viewer.h"

namespace support {

// (article, line, column) of each hit, in the order found.
using Hits = std::vector<std::tuple<int, int, int>>;

// Every line of every article of catalogue entry `entry`, loaded by the viewer's loader and
// tested as the find tests it. Leaves the entry indexed in `r.articles`.
inline Hits loaderHits(reader::Reader& r, int entry, const std::string& phrase) {
  Hits hits;
  r.currentIssue = entry;
  issue::indexIssue(r, entry);
  for (int a = 1; a <= r.articles.articleCount; ++a) {
    if (r.articles.entries[a].startLine == 0) continue;
    r.currentArticle = a;
    viewer::loadArticle(r);
    for (int n = 1; n <= r.buffer.lineCount; ++n)
      if (int column = issue::textColumn(phrase, r.buffer.lines[n])) hits.emplace_back(a, n, column);
  }
  return hits;
}

// The text of catalogue entry `entry` as the host reads it whole, taken by an IssueText.
inline void takeEntry(reader::Reader& r, int entry, issue::IssueText& text) {
  r.host.closeInput();
  r.host.openInput(r.catalogue.entries[entry].path);
  std::string bytes;
  r.host.readText(bytes);
  r.host.closeInput();
  text.take(bytes);
}

// What findTextHits finds in `text`.
inline Hits scanHits(const issue::IssueText& text, const std::string& phrase) {
  std::vector<issue::TextHit> found;
  std::string scratch;
  issue::findTextHits(phrase, text, found, scratch);
  Hits hits;
  for (const issue::TextHit& h : found) hits.emplace_back(h.article, h.line, h.column);
  return hits;
}

// What findTextHits finds in catalogue entry `entry`, read whole through the host.
inline Hits scanHits(reader::Reader& r, int entry, const std::string& phrase) {
  issue::IssueText text;
  takeEntry(r, entry, text);
  return scanHits(text, phrase);
}

// The article index as "start:kind:title:author" per entry, the end sentinel last.
inline std::string indexText(const reader::ArticleTable& t) {
  std::string out;
  for (int a = 1; a <= t.articleCount + 1; ++a)
    out += std::to_string(t.entries[a].startLine) + ":" + std::to_string(t.entries[a].kind) + ":" + t.entries[a].title +
           ":" + t.entries[a].author + "\n";
  return out;
}

// The hits as "article:line:column" each, for a message.
inline std::string hitsText(const Hits& hits) {
  std::string out;
  for (const auto& [article, line, column] : hits)
    out += " " + std::to_string(article) + ":" + std::to_string(line) + ":" + std::to_string(column);
  return out.empty() ? " none" : out;
}

}  // namespace support
