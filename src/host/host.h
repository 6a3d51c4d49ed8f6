/*
 * Host services: the command interpreter, wildcard file search, the two text channels (input and
 * output) and printer devices. Names and paths are DOS-style ("\" separators, 8.3 names, case-
 * insensitive); the POSIX host maps them. Every failure throws host::HostError with its BASIC
 * error number.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class Host {
 public:
  virtual ~Host() = default;

  // Runs `commandLine` through the command interpreter and waits for it. An empty line or
  // "COMMAND" starts an interactive interpreter that returns when the user leaves it. Lines run in
  // full, however long: the POSIX interpreter has no 124-character limit.
  virtual void shell(const std::string& commandLine) = 0;
  // Runs `commandLine` like shell, but with its standard input, output and error on the null
  // device and the terminal left to the reader, whatever the screen shows: for the music player,
  // which nobody is meant to see or hear from, also in line mode and at the exit.
  virtual void shellSilently(const std::string& commandLine) = 0;

  // Bare name of the first ordinary file matching the DOS `pattern`, or "" when none does. A
  // pattern with "*" or "?" matches 8.3 names only, as the DOS directory holds no others; a plain
  // name (the test that a file exists) finds the file of that name in any case, 8.3 or not.
  virtual std::string findFirst(const std::string& pattern) = 0;
  // The next match of the last findFirst, or "" after the last.
  virtual std::string findNext() = 0;

  // The input channel: one text file at a time.
  virtual void openInput(const std::string& name) = 0;
  // The next line without its line end; false at the end of the file.
  virtual bool readLine(std::string& line) = 0;
  // The rest of the file at once, as it stands: its lines with their line ends, up to a Ctrl-Z.
  // For a reader that splits the lines itself; false when nothing was left.
  virtual bool readText(std::string& text) = 0;
  // The next line as readLine reads it, as a view that stays valid until the next read: a pass
  // that only looks at each line need not copy it.
  virtual bool viewLine(std::string_view& line) {
    const bool read = readLine(viewed_);
    line = viewed_;
    return read;
  }
  // The whole lines the host holds read ahead, as one view that stays valid until the next read:
  // lines as readLine reads them, each with its line end (a last line of the file may have none),
  // for a pass that finds the lines it wants itself. Nothing is read past them until passInput.
  // False when the host holds no such run of lines: at the end of the file, for a line longer than
  // the host reads ahead at once, or where a host keeps no buffer; viewLine reads on then.
  virtual bool viewLines(std::string_view& lines) {
    lines = {};
    return false;
  }
  // Goes on `bytes` into the view viewLines gave, as if those bytes had been read.
  virtual void passInput(std::size_t bytes) { (void)bytes; }
  // Passes over the next `count` lines as readLine would read them; false when the file ended
  // before the last of them.
  virtual bool skipLines(int count) {
    std::string line;
    for (int k = 0; k < count; ++k)
      if (!readLine(line)) return false;
    return true;
  }
  // Where in the file the next line read begins, in bytes from its start: a place to come back
  // to with seekInput.
  virtual std::uint64_t inputOffset() const = 0;
  // Goes on reading at byte `offset` of the open file, as if everything before it had been read;
  // a place that inputOffset gave. Past the end of the file (a file that shrank), the input ends.
  virtual void seekInput(std::uint64_t offset) = 0;
  virtual bool endOfInput() = 0;
  virtual void closeInput() = 0;
  virtual bool inputOpen() const = 0;

  // The whole text file `name` into `text`, as openInput and readText would read it (its lines
  // with their line ends, up to a Ctrl-Z), with the same errors; the storage `text` brings is
  // reused. A host that can read from several threads at once does so without the input channel;
  // this one goes through the channel, closing what it held, on the calling thread only.
  virtual void readWholeText(const std::string& name, std::string& text) {
    closeInput();
    try {
      openInput(name);
      readText(text);
    } catch (...) {
      closeInput();
      throw;
    }
    closeInput();
  }
  // How many threads may call readWholeText at the same time; 1 when only the thread that uses
  // the rest of the host may.
  virtual int wholeTextReaders() const { return 1; }

  // The output channel: a text file (created or emptied) or a printer device ("LPT1:", "PRN:BIN").
  // A file the user may not write is refused. An operation that fails leaves the channel closed; a
  // file written beside its target part-way is dropped and an earlier file of that name stays as
  // it was, while one written in place (where a rename would change its owner, group or links) is
  // left as far as it got.
  virtual void openOutput(const std::string& name) = 0;
  // The output channel on a printer device only ("LPT1:", "PRN:BIN"): any other name, a file name
  // included, is an unavailable device.
  virtual void openPrinter(const std::string& device) = 0;
  virtual void writeLine(std::string_view line) = 0;
  virtual void closeOutput() = 0;

  // The collection the reader reads, as one name: the canonical path of its directory, or "" when
  // that cannot be told.
  virtual std::string collectionKey() const = 0;
  // The reader's own state file `name` (host/state_file.h): its bytes, or "" when there is none to
  // read. Replacing it is all or nothing, and a failure is not reported.
  virtual std::string readStateFile(std::string_view name) = 0;
  virtual void replaceStateFile(std::string_view name, std::string_view bytes) = 0;

 private:
  std::string viewed_;  // the line viewLine shows, where a host keeps no buffer of its own
};

}  // namespace host
