/*
 * Start-up, the trampoline of screens, the exit and the end on a failure. A screen that is left
 * never resumes: each returns the next move and this loop enters it, so the stack never grows
 * however long the user reads.
 */
#include "driver/driver.h"

#include <exception>
#include <string>

#include "articles/articles.h"
#include "catalogue/catalogue.h"
#include "external/external.h"
#include "host/host_error.h"
#include "issue/issue.h"
#include "issue/search.h"
#include "reader/frame.h"
#include "results/results.h"
#include "viewer/viewer.h"

namespace driver {

using namespace reader;

namespace {

void setUpFixedEntries(Reader& r) {
  r.catalogue.entries[1] = IssueEntry{std::string(kIntroductionPath), std::string(kIntroductionTitle)};
  r.catalogue.entries[2] = IssueEntry{};
  r.articles.entries[0] = ArticleEntry{std::string(kIntroductionTitle), "", 0, 0};
}

}  // namespace

void readCollectionSettings(Reader& r) {
  readConfiguration(r);
  r.catalogue.entryCount = kFirstIssueEntry - 1;
  if (r.settings.ftpTries == 0) r.settings.ftpTries = 1;
  if (r.settings.mouseOption) r.settings.mouse = true;
  setUpFixedEntries(r);
  if (r.searchPaths[1].empty()) r.searchPaths[1] = ".\\";
}

void readCollection(Reader& r) {
  readCollectionSettings(r);
  catalogue::discoverIssues(r);
}

Next startUp(Reader& r) {
  r.songs[kSongSlots].file = std::string(kSilenceSong);
  readCollection(r);
  if (r.catalogue.entryCount == kFirstIssueEntry - 1) {
    r.console.printLine(kNoIssuesMessage);
    r.exitStatus = 1;
    return Next::End;
  }
  if (r.settings.mouse) r.console.setMouse(true);
  external::startFirstSong(r);
  return Next::IssueSelect;
}

Next runExit(Reader& r) {
  console::Console& c = r.console;
  c.clear();
  drawTitleRule(c, kProgramTitle);
  c.colour(7, 0);
  external::stopFirstSong(r);
  r.exitStatus = 0;
  return Next::End;
}

Next enter(Reader& r, Next next) {
  switch (next) {
    case Next::IssueSelect: return catalogue::drawIssueSelectScreen(r);
    case Next::OpenIssueEntry: return issue::openIssueEntry(r);
    case Next::ArticleSelect: return articles::drawArticleSelectScreen(r);
    case Next::Exit: return runExit(r);
    case Next::LoadArticle: return viewer::loadArticle(r);
    case Next::ArticleViewer: return viewer::openArticleViewer(r);
    case Next::Introduction: return viewer::openIntroduction(r);
    case Next::Help: return viewer::buildIntroduction(r);
    case Next::BackFromHelp: return viewer::backFromHelp(r);
    case Next::OpenLastPlace: return issue::openLastPlace(r);
    case Next::TextResults: return results::drawTextResults(r);
    case Next::ViewerReturn: return viewer::resumeArticleViewer(r);
    case Next::End: break;
  }
  return Next::End;
}

int run(Reader& r) {
  for (Next next = startUp(r); next != Next::End; next = enter(r, next)) {
  }
  r.console.finish();
  return r.exitStatus;
}

int runWithFatalReport(Reader& r) {
  int number = host::error::kInternalError;
  std::string location = "0000:0000";
  std::string detail;
  try {
    return run(r);
  } catch (const host::HostError& e) {
    number = e.number();
    location = e.location();
    detail = e.what();
  } catch (const std::exception& e) {
    detail = e.what();
  }
  r.console.fatalReport(number, location, "pxread: " + detail);
  // The exit, which stops the song otherwise, never ran. A stop that fails too (no interpreter)
  // changes nothing about how the run ends.
  if (r.firstSongStarted) {
    try {
      external::stopFirstSong(r);
    } catch (const std::exception&) {
    }
  }
  return kFatalStatus;
}

}  // namespace driver
