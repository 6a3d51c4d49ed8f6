/*
 * The issue file format: the marks that the newsletter's heading lines are written with, and the
 * tests on a line that both the article index and the article loader apply, so that the two read
 * an issue the same way. Only text is looked at here; line numbers are 1-based.
 *
 * A heading is one of three forms: a section heading ("=-[" or "==[" and the title up to "]"), a
 * boxed heading (the rule line, a line that is ignored, the title line and the by-line), or a
 * bracketed heading (a piece of the marker set and a "[" or "(" in the line).
 */
#pragma once

#include <string_view>

namespace issue {

// One "=", 77 "-", one "=": the first and last line of a boxed heading, and a line that ends a body.
inline constexpr std::string_view kRule =
    "=-----------------------------------------------------------------------------=";
// The two beginnings of a section heading.
inline constexpr std::string_view kSectionPrefixes[] = {"=-[", "==["};
// The seven three-character pieces of the marker set "=--==-=_-" that begin a bracketed heading.
inline constexpr std::string_view kMarkerPieces[] = {"=--", "--=", "-==", "==-", "=-=", "-=_", "=_-"};
// Two lines after a section heading, a line that holds this says that the section has no body.
inline constexpr std::string_view kNoBodyMark = "=--";
// The author of every section heading.
inline constexpr std::string_view kSectionAuthor = "-";
// A line that begins so belongs to a heading and ends the body before it.
inline constexpr std::string_view kHeadingStart = "==";

// Every heading form begins with "=" or "-" and is at least three characters long.
constexpr bool mayBeHeading(std::string_view line) { return line.size() >= 3 && (line[0] == '=' || line[0] == '-'); }

// The first 79 characters of `line` are the rule (what follows them does not count).
constexpr bool startsWithRule(std::string_view line) { return line.substr(0, kRule.size()) == kRule; }

// Two lines after a heading's last line stands the closing rule of a boxed heading (or the mark of
// a section without body): a rule there opens no box and ends no body.
constexpr bool isTwoAfter(int lineNumber, int headingLine) { return lineNumber == headingLine + 2; }

// Line `lineNumber` of the body after the heading that ends on `headingLine` belongs to the next
// heading: it begins with "==", or it is a rule line anywhere but two lines after the heading.
constexpr bool endsBody(std::string_view line, int lineNumber, int headingLine) {
  if (line.starts_with(kHeadingStart)) return true;
  return !isTwoAfter(lineNumber, headingLine) && startsWithRule(line);
}

}  // namespace issue
