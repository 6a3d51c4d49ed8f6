/*
 * The built-in help article "Introduction": sixty lines of code page 437 text held in the
 * program and shown by the viewer like the body of an article. Lines 11 to 44 draw the PC
 * keyboard in the single-line box characters; a line leads from each key the reader uses to what
 * the key does. Line numbers here are 1-based, like the viewer's.
 */
#pragma once

#include <string_view>

namespace viewer {

inline constexpr int kIntroductionLineCount = 60;
inline constexpr std::string_view kFtpSite = "ftp.pelliwax.org";

// Built-in line `line` (1 to kIntroductionLineCount) as code page 437 bytes, without padding;
// empty for any other number.
std::string_view introductionText(int line);

}  // namespace viewer
