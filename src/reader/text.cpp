/*
 * The text helpers on code page 437 byte strings.
 */
#include "reader/text.h"

namespace reader {

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return out;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return out;
}

std::size_t instr(std::string_view haystack, std::string_view needle, std::size_t start) {
  // Start 0 must be turned away before the subtraction below, which would wrap around.
  if (start < 1 || start > haystack.size()) return 0;
  std::size_t at = haystack.find(needle, start - 1);
  // Seeking "c" in "abcabc" from 4 searches from offset 3, finds offset 5 and returns 6.
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view rightChars(std::string_view text, std::size_t n) {
  // The result views the caller's bytes, so it must not outlive them.
  return text.size() <= n ? text : text.substr(text.size() - n);
}

std::string_view trimLeadingBlanks(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  // For empty or all-blank text, substr(npos) would throw.
  return i == std::string_view::npos ? std::string_view{} : text.substr(i);
}

}  // namespace reader
