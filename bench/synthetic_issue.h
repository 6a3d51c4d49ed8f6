/*
 * Synthetic issue files for the benchmarks: CR LF text made of prose lines of 60 to 78 characters
 * in paragraphs, a title line near the top, and a heading roughly every 40 lines in each of the
 * forms the article index knows (section, article, the two kinds, boxed), with now and then a line
 * that begins with "-" or "=" but is no heading ("--- cut here ---", rules of "=" and "-=").
 *
 * Long plain articles (prose alone under an article heading) can be put together from the pieces.
 *
 * The text comes from a fixed-seed generator, so every run measures the same bytes.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class SyntheticIssue {
 public:
  explicit SyntheticIssue(std::uint32_t seed) : state_(seed == 0 ? 1u : seed) {}

  // An issue of about `targetBytes` bytes whose title line (the first holding "Issue") is
  // `titleLine`, on line 3.
  std::string make(std::size_t targetBytes, std::string_view titleLine) {
    std::string text = header(titleLine);
    text.reserve(targetBytes + 1024);
    appendMixed(text, targetBytes);
    return text;
  }

  // The four lines an issue opens with; `titleLine` is line 3.
  static std::string header(std::string_view titleLine) {
    std::string text;
    emit(text, "        P E L L I W A X   home computing, trackers, modems");
    emit(text, "");
    emit(text, titleLine);
    emit(text, "");
    return text;
  }

  // Prose and headings of every form, as make() writes them after the header, until `text`
  // holds about `targetBytes` bytes. The first heading comes after 30 lines of prose.
  void appendMixed(std::string& text, std::size_t targetBytes) {
    int sinceHeading = 0;
    int nextHeading = 30;
    int headingNumber = 0;
    while (text.size() < targetBytes) {
      if (sinceHeading >= nextHeading) {
        heading(text, headingNumber++);
        sinceHeading = 0;
        nextHeading = 35 + static_cast<int>(next() % 11);
        continue;
      }
      ++sinceHeading;
      const std::uint32_t roll = next() % 64;
      if (roll < 7)
        emit(text, "");
      else if (roll == 7)
        emit(text, fakeHeading());
      else
        emit(text, proseLine());
    }
  }

  // `lines` lines of prose in paragraphs of 4 to 12 lines with a blank line between them, and
  // nothing else: no markup, no heading and no line that could end an article's body.
  std::string plainProse(int lines) {
    std::string text;
    int paragraphLeft = 4 + static_cast<int>(next() % 9);
    for (int k = 0; k < lines; ++k) {
      if (paragraphLeft-- == 0) {
        emit(text, "");
        paragraphLeft = 4 + static_cast<int>(next() % 9);
        continue;
      }
      emit(text, proseLine());
    }
    return text;
  }

  // An article heading with its title and author, "=--[Title] [Author]" padded with "=--" to the
  // width, and its line end.
  static std::string articleHeading(std::string_view title, std::string_view author) {
    std::string text;
    emit(text, padded("=--[" + std::string(title) + "] [" + std::string(author) + "]", "=--"));
    return text;
  }

 private:
  static constexpr std::array<std::string_view, 48> kWords = {
      "the",    "modem",   "board",  "of",      "a",        "tracker", "sample", "disk",    "and",     "to",
      "in",     "members", "club",   "sysop",   "music",    "line",    "baud",   "file",    "we",      "it",
      "screen", "program", "issue",  "library", "meeting",  "on",      "with",   "every",   "channel", "is",
      "was",    "night",   "editor", "letter",  "mail",     "node",    "copy",   "old",     "new",     "for",
      "that",   "column",  "text",   "pattern", "bulletin", "upload",  "by",     "keyboard"};
  static constexpr std::array<std::string_view, 6> kNotHeadings = {
      "--- cut here ---",
      "================================================================================",
      "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
      "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=",
      "-- Marit, at two in the morning",
      "==> continued from the last issue"};

  // xorshift32: small, fast and the same on every platform.
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  std::string_view word() { return kWords[next() % kWords.size()]; }

  static void emit(std::string& text, std::string_view line) {
    text.append(line);
    text.append("\r\n");
  }

  // Words up to a length drawn from 60 to 78, topped up with short words when a long one did
  // not fit.
  std::string proseLine() {
    const std::size_t target = 60 + next() % 19;
    std::string line(word());
    for (;;) {
      std::string_view w = word();
      if (line.size() + 1 + w.size() > target) break;
      line.append(" ").append(w);
    }
    while (line.size() + 3 <= target) line.append(next() % 2 ? " of" : " to");
    return line;
  }

  std::string title() {
    std::string t;
    const int words = 2 + static_cast<int>(next() % 3);
    for (int k = 0; k < words; ++k) {
      std::string w(word());
      w[0] = static_cast<char>(w[0] - 'a' + 'A');
      if (k > 0) t += ' ';
      t += w;
    }
    return t;
  }

  std::string author() {
    static constexpr std::array<std::string_view, 5> kAuthors = {"Marit Quillon", "Pip Castellane", "Bram Ollendorf",
                                                                 "the sysop on duty", "Ysolde Marr"};
    return std::string(kAuthors[next() % kAuthors.size()]);
  }

  // A heading padded to the full width with its own marker, as the issues draw them.
  static std::string padded(std::string head, std::string_view marker) {
    while (head.size() + marker.size() <= 79) head.append(marker);
    return head;
  }

  std::string_view fakeHeading() { return kNotHeadings[next() % kNotHeadings.size()]; }

  void heading(std::string& text, int number) {
    switch (number % 6) {
      case 0:
        // A section, then two lines later the first article in it.
        emit(text, padded("=-[" + title() + "]", "=-"));
        emit(text, "");
        emit(text, padded("=--[" + title() + "] [" + author() + "]", "=--"));
        break;
      case 1: emit(text, padded("=--[" + title() + "] [" + author() + "]", "=--")); break;
      case 2: emit(text, padded("==-[" + title() + "]", "==-")); break;
      case 3: emit(text, padded("=_-(" + title() + ")", "=_-")); break;
      case 4: boxed(text); break;
      default: emit(text, padded("=-[" + title() + "]", "=-")); break;
    }
    emit(text, "");
  }

  // The rule, a line, the title in double quotes, the by-line, a further line and the closing
  // rule.
  void boxed(std::string& text) {
    const std::string rule = "=" + std::string(77, '-') + "=";
    emit(text, rule);
    emit(text, "   *** INTERVIEW ***");
    emit(text, "   \"" + title() + "\"");
    emit(text, " by " + author());
    emit(text, "    someone@board.example");
    emit(text, rule);
  }

  std::uint32_t state_;
};

// The lines of `text` without their line ends (LF, or CR LF).
inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace bench
