/*
 * The text search's runner. Issue k (from `first`) goes to slot k modulo the window; a worker may
 * claim issue k only while k is less than the issues given back plus the window, so the slot it
 * writes has been given back by the taking thread. One mutex guards the counters and the slots'
 * done flags; the search itself runs outside it.
 */
#include "issue/text_runner.h"

#include <algorithm>
#include <system_error>

#include "host/host_error.h"

namespace issue {

namespace {

// Workers for `issues` issues on this machine and host.
int workerCount(const host::Host& host, int issues) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int count = std::min({cores, TextSearchRunner::kMostWorkers, host.wholeTextReaders(), issues});
  return count > 1 ? count : 0;
}

std::vector<std::string> entryPaths(const reader::IssueCatalogue& catalogue, int first, int last) {
  std::vector<std::string> paths;
  for (int e = first; e <= last; ++e) paths.push_back(catalogue.entries[e].path);
  return paths;
}

}  // namespace

TextSearchRunner::TextSearchRunner(host::Host& host, const reader::IssueCatalogue& catalogue, int first, int last,
                                   std::string phrase, IssueWork work)
    : TextSearchRunner(host, entryPaths(catalogue, first, last), first, std::move(phrase), std::move(work)) {}

TextSearchRunner::TextSearchRunner(host::Host& host, std::vector<std::string> paths, std::string phrase, IssueWork work)
    : TextSearchRunner(host, std::move(paths), 0, std::move(phrase), std::move(work)) {}

TextSearchRunner::TextSearchRunner(host::Host& host, std::vector<std::string> paths, int first, std::string phrase,
                                   IssueWork work)
    : host_(host), paths_(std::move(paths)), first_(first), phrase_(std::move(phrase)), work_(std::move(work)) {
  const int workers = workerCount(host, static_cast<int>(paths_.size()));
  // Two issues for each worker, and two more: a worker seldom waits for the taking thread, which
  // wakes late on a busy machine; a slot holds only an issue's hits.
  slots_.resize(static_cast<std::size_t>(workers > 0 ? 2 * workers + 2 : 1));
  // The workers wait for the lock until all have started: a thread starts slowly while others of
  // the process fault in memory.
  std::unique_lock lock(mutex_);
  try {
    storages_.resize(static_cast<std::size_t>(workers));
    for (Storage& storage : storages_) threads_.emplace_back([this, &storage] { runWorker(storage); });
  } catch (const std::system_error&) {
    // The workers that started carry the search; with none, the calling thread does.
    if (threads_.empty()) slots_.resize(1);
  } catch (...) {
    lock.unlock();
    stop();
    throw;
  }
}

TextSearchRunner::~TextSearchRunner() { stop(); }

void TextSearchRunner::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  slotFreed_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void TextSearchRunner::search(int index, Slot& slot, Storage& storage) {
  IssueHits& found = slot.found;
  found.entry = first_ + index;
  found.readable = true;
  found.failure.clear();
  found.hits.clear();
  found.made.clear();
  slot.error = nullptr;
  try {
    host_.readWholeText(paths_[static_cast<std::size_t>(index)], storage.bytes);
  } catch (const host::HostError& e) {
    found.readable = false;
    found.failure = e.what();
    return;
  }
  try {
    storage.issue.take(storage.bytes);
    if (!phrase_.empty()) findTextHits(phrase_, storage.issue, found.hits, storage.scratch);
    if (work_) work_(found.entry, storage.issue, found.hits, found.made);
  } catch (...) {
    slot.error = std::current_exception();
  }
  // The issue's storage comes back for the next read, so that a worker keeps one buffer of an
  // issue's size: fresh memory is costly to fault in while other threads fault in theirs.
  storage.bytes.clear();
  storage.issue.take(storage.bytes);
}

void TextSearchRunner::runWorker(Storage& storage) {
  const int count = static_cast<int>(paths_.size());
  const int window = static_cast<int>(slots_.size());
  std::unique_lock lock(mutex_);
  for (;;) {
    slotFreed_.wait(lock, [&] { return stopping_ || claimed_ == count || claimed_ < taken_ + window; });
    if (stopping_ || claimed_ == count) return;
    const int index = claimed_++;
    Slot& slot = slotOf(index);
    lock.unlock();
    search(index, slot, storage);
    lock.lock();
    slot.done = true;
    slotDone_.notify_one();
  }
}

const IssueHits* TextSearchRunner::next() {
  std::unique_lock lock(mutex_);
  if (holding_) {
    slotOf(taken_).done = false;
    ++taken_;
    holding_ = false;
    slotFreed_.notify_one();
  }
  if (stopping_ || taken_ == static_cast<int>(paths_.size())) return nullptr;
  Slot& slot = slotOf(taken_);
  if (threads_.empty()) {
    lock.unlock();
    search(taken_, slot, inline_);
    lock.lock();
  } else {
    slotDone_.wait(lock, [&] { return slot.done; });
  }
  holding_ = true;
  if (slot.error) std::rethrow_exception(slot.error);
  return &slot.found;
}

bool TextSearchRunner::nextReady() {
  std::lock_guard lock(mutex_);
  const int index = taken_ + (holding_ ? 1 : 0);
  if (stopping_ || index >= static_cast<int>(paths_.size())) return true;
  return !threads_.empty() && slotOf(index).done;
}

}  // namespace issue
