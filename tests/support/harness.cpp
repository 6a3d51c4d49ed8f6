/*
 * The headless harness's screen dumps and its run of a whole program.
 */
#include "support/harness.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "driver/driver.h"

namespace support {

std::string trimmedRow(const console::Page& page, int row) {
  std::string text = console::rowText(page, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read sample " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string dump(const console::Page& page) {
  std::string out;
  for (int r = 1; r <= console::kRows; ++r) out += trimmedRow(page, r) + "\n";
  return out;
}

Flow::Flow() = default;

void Flow::keys(std::initializer_list<console::KeyCode> list) {
  for (console::KeyCode k : list) backend.pushKey(k);
}

void Flow::run() {
  try {
    status = driver::run(reader);
  } catch (const support::ScriptEnded&) {
    scriptEnded = true;
  }
}

}  // namespace support
