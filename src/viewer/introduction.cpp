/*
 * The built-in Introduction: 60 lines held in the program, with the configured songs written
 * into its last eight. Each song slot 1 to 4 that names a file gets the file name framed in "~"
 * (green) from column 8 of its second line, or in backquotes (red) when the file was not found,
 * and its description from column 7 of its first line. Nothing written here lengthens a line.
 *
 * "?" opens it over another screen, which the Reader's HelpReturn keeps; Esc goes back there.
 */
#include <utility>

#include "viewer/introduction_text.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

using reader::Next;
using reader::Reader;

constexpr int kFirstSongLine = 51;
constexpr int kFileColumn = 8;
constexpr int kDescriptionColumn = 7;

// Writes `text` over `line` from `column` on; what would fall beyond column 80 is dropped.
void overwrite(std::string& line, int column, std::string_view text) {
  std::size_t at = static_cast<std::size_t>(column - 1);
  line.replace(at, std::min(text.size(), kLineWidth - at), text.substr(0, kLineWidth - at));
}

void writeSong(std::string& descriptionLine, std::string& fileLine, const reader::SongSlot& song) {
  overwrite(fileLine, kFileColumn, "(~" + song.file + "~)");
  if (song.file == reader::kSongNotFound) {
    // "File not found" stands at columns 10 to 23: the two "~" around it become backquotes.
    overwrite(fileLine, kFileColumn + 1, "`");
    overwrite(fileLine, kFileColumn + 2 + static_cast<int>(reader::kSongNotFound.size()), "`");
  }
  overwrite(descriptionLine, kDescriptionColumn, song.description);
}

}  // namespace

Next buildIntroduction(Reader& r) {
  reader::LineBuffer& buffer = r.buffer;
  for (int n = 1; n <= kIntroductionLineCount; ++n) {
    buffer.lines[n].assign(introductionText(n));
    buffer.lines[n].resize(kLineWidth, ' ');
  }
  for (int slot = 1; slot <= 4; ++slot) {
    const reader::SongSlot& song = r.songs[slot];
    if (song.file.empty()) continue;
    writeSong(buffer.lines[kFirstSongLine + 2 * slot], buffer.lines[kFirstSongLine + 2 * slot + 1], song);
  }
  buffer.lineCount = kIntroductionLineCount;
  r.currentArticle = 0;
  return Next::ArticleViewer;
}

Next openIntroduction(Reader& r) {
  r.help.screen = Next::End;
  return buildIntroduction(r);
}

Next backFromHelp(Reader& r) {
  reader::HelpReturn& h = r.help;
  Next back = std::exchange(h.screen, Next::End);
  r.currentIssue = h.currentIssue;
  r.currentArticle = h.currentArticle;
  r.buffer = h.buffer;
  r.viewer = h.viewer;
  if (back != Next::ArticleViewer) {
    h.pendingBar = h.cursor;
    return back;
  }
  r.cursor = h.cursor;
  r.text.viewerShowsResult = h.viewerShowsResult;
  return resumeArticleViewer(r);
}

}  // namespace viewer
