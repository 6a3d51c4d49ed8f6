/*
 * The headless harness's screen dumps and its run of a whole program.
 */
#include "support/harness.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "issue/issue.h"

namespace support {

std::string trimmedRow(const console::Page& page, int row) {
  std::string text = console::rowText(page, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A run is written when the attribute changes. The loop goes one column past the last so that the
// final run is written too, and the column test comes first so that no cell beyond the row is
// read.
std::string attributeRuns(const console::Page& page, int row) {
  std::string out;
  int start = 1;
  for (int c = 2; c <= console::kColumns + 1; ++c) {
    if (c <= console::kColumns && page.at(row, c).attr == page.at(row, start).attr) continue;
    char run[24];
    std::snprintf(run, sizeof run, "%s%d-%d:%02x", out.empty() ? "" : " ", start, c - 1, page.at(row, start).attr);
    out += run;
    start = c;
  }
  return out;
}

std::string readSample(std::string_view name) {
  std::string path = std::string(PXREAD_SAMPLES_DIR) + "/" + std::string(name);
  // Binary mode keeps carriage returns and other control bytes as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read sample " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string dump(const console::Page& page) {
  std::string out;
  for (int r = 1; r <= console::kRows; ++r) out += trimmedRow(page, r) + "\n";
  return out;
}

int barRow(const Flow& f, int attribute) {
  int found = 0;
  for (int r = 3; r <= 23; ++r) {
    const std::uint8_t a = f.attrAt(r, 9);
    // Without a given attribute only the three background bits count: 0x17 and 0x1f both give
    // 0x10, whatever the text colour or the top bit.
    if (attribute >= 0 ? a == attribute : (a & 0x70) == 0x10) {
      // A second bar is reported but does not stop the loop, so the lowest one is returned.
      EXPECT_EQ(found, 0) << "two bars";
      found = r;
    }
  }
  return found;
}

Flow::Flow() = default;

void Flow::keys(std::initializer_list<console::KeyCode> list) {
  for (console::KeyCode k : list) backend.pushKey(k);
}

void Flow::startAtIssue(int entry) {
  startAt([entry](reader::Reader& r) {
    r.currentIssue = entry;
    return reader::Next::OpenIssueEntry;
  });
}

void Flow::startAtArticle(int entry, int article) {
  startAt([entry, article](reader::Reader& r) {
    r.currentIssue = entry;
    // The article number refers to the table that indexing fills, so the issue is indexed before
    // the viewer is entered.
    issue::indexIssue(r, entry);
    r.currentArticle = article;
    return reader::Next::LoadArticle;
  });
}

void Flow::run() {
  try {
    if (!start_) {
      status = driver::run(reader);
      return;
    }
    // driver::run with the first screen replaced.
    reader::Next next = driver::startUp(reader);
    // Start-up may already ask for the end; the replacement step is then skipped.
    if (next != reader::Next::End) next = start_(reader);
    // Each screen returns the move to the next one, so the loop needs no body.
    for (; next != reader::Next::End; next = driver::enter(reader, next)) {
    }
    reader.console.finish();
    // Reached only when the program ends by itself. If the script runs out first, the exception
    // skips this and status stays -1.
    status = reader.exitStatus;
  } catch (const support::ScriptEnded&) {
    scriptEnded = true;
  }
}

}  // namespace support
