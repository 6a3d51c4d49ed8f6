/*
 * The text search over a run of issue entries, on a few worker threads, taken in catalogue order.
 *
 * A worker reads an issue whole (host::Host::readWholeText), takes it, finds its hits in storage
 * of its own, and leaves only what it found in a slot; the thread that made the runner takes the
 * slots strictly in entry order, so that whatever it does with them is the same as a search of
 * one issue after the other. Workers run at most a small window of issues ahead of what has been
 * taken, so memory stays bounded however many issues there are. Where the host can read on the
 * calling thread only, or the machine has a single core, there are no workers: each issue is
 * searched when it is taken, on the calling thread.
 *
 * Workers never see the Reader: they get the issues' paths, the phrase and the host. Destroying
 * the runner (or stop) ends the workers and waits for them; an issue a worker is in the middle of
 * is finished first.
 */
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "issue/text_match.h"
#include "reader/reader.h"

namespace issue {

// What the search found in one issue entry.
struct IssueHits {
  int entry = 0;
  bool readable = true;
  std::string failure;  // the host's message when the issue could not be read
  std::vector<TextHit> hits;
  std::string made;  // what the runner's IssueWork made of the issue, if it has one
};

// Work done on a readable issue while its text is at hand, on whichever thread searched it (so it
// must use nothing shared but what it only reads): it fills `made` from the issue and its hits.
using IssueWork =
    std::function<void(int entry, const IssueText& issue, const std::vector<TextHit>& hits, std::string& made)>;

class TextSearchRunner {
 public:
  // At most this many workers, whatever the machine has.
  static constexpr int kMostWorkers = 8;

  // Searches entries `first` to `last` of `catalogue` (none when last < first) for `phrase`
  // (upper-cased); an empty phrase finds nothing, though every issue is still read. The paths are
  // copied: the catalogue may change afterwards.
  TextSearchRunner(host::Host& host, const reader::IssueCatalogue& catalogue, int first, int last, std::string phrase,
                   IssueWork work = {});
  // Searches the files `paths` in their order, entry k being paths[k].
  TextSearchRunner(host::Host& host, std::vector<std::string> paths, std::string phrase, IssueWork work = {});
  ~TextSearchRunner();
  TextSearchRunner(const TextSearchRunner&) = delete;
  TextSearchRunner& operator=(const TextSearchRunner&) = delete;

  // The next entry's findings, waiting for them; valid until the next call. nullptr after the
  // last entry or a stop. A failure other than the host's (no memory) comes out here.
  const IssueHits* next();
  // Whether next() would return without waiting for a worker.
  bool nextReady();
  // Ends the workers and waits for them; next() returns nullptr afterwards.
  void stop();

  // The number of worker threads; 0 when the issues are searched on the calling thread.
  int workers() const { return static_cast<int>(threads_.size()); }
  // How many issues the workers may run ahead of what has been taken.
  int window() const { return static_cast<int>(slots_.size()); }

 private:
  struct Slot {
    IssueHits found;
    std::exception_ptr error;
    bool done = false;
  };
  // A worker's own storage, kept from one issue to the next.
  struct Storage {
    IssueText issue;
    std::string bytes;
    std::string scratch;
  };

  TextSearchRunner(host::Host& host, std::vector<std::string> paths, int first, std::string phrase, IssueWork work);
  void search(int index, Slot& slot, Storage& storage);
  void runWorker(Storage& storage);
  Slot& slotOf(int index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

  host::Host& host_;
  std::vector<std::string> paths_;
  int first_;
  std::string phrase_;
  IssueWork work_;

  std::mutex mutex_;
  std::condition_variable slotFreed_;  // workers wait for room in the window
  std::condition_variable slotDone_;   // the taking thread waits for its issue
  std::vector<Slot> slots_;
  int claimed_ = 0;  // issues given to workers so far, by index from `first`
  int taken_ = 0;    // issues whose slots next() has given back
  bool holding_ = false;
  bool stopping_ = false;
  Storage inline_;  // the calling thread's storage when there are no workers
  // Each worker's, kept by the runner and freed after the workers have ended: an issue's buffer
  // freed while other workers still run costs every one of them a flush of its address cache.
  std::vector<Storage> storages_;
  std::vector<std::thread> threads_;
};

}  // namespace issue
