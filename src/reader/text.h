/*
 * Text helpers used throughout the reader. Texts are byte strings of code page 437; case changes
 * touch the letters a to z and A to Z only; positions are 1-based and 0 means not found.
 */
#pragma once

#include <string>
#include <string_view>

namespace reader {

std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);
// Position of the first occurrence of `needle` in `haystack` at or after `start` (1-based), or 0.
// An empty needle is found at `start` of any non-empty haystack and in no empty one.
std::size_t instr(std::string_view haystack, std::string_view needle, std::size_t start = 1);
// The last `n` characters of `text` (all of it when shorter).
std::string_view rightChars(std::string_view text, std::size_t n);
// `text` without its leading blanks (character 32 only).
std::string_view trimLeadingBlanks(std::string_view text);

}  // namespace reader
