/*
 * One libFuzzer program per entry: PXREAD_FUZZ_ENTRY names the entry (entries.h) this build runs.
 * A broken property or an exception that leaves the entry aborts, so libFuzzer reports the input
 * as a crash and keeps it.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "entries.h"

#ifndef PXREAD_FUZZ_ENTRY
#error "PXREAD_FUZZ_ENTRY names the entry this program runs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Entry* const entry = fuzz::findEntry(PXREAD_FUZZ_ENTRY);
  if (entry == nullptr) {
    std::fprintf(stderr, "no fuzz entry called %s\n", PXREAD_FUZZ_ENTRY);
    std::abort();
  }
  try {
    entry->run(fuzz::Input(data, size));
  } catch (const fuzz::InvariantBroken& e) {
    std::fprintf(stderr, "\n%s: broken: %s\n", PXREAD_FUZZ_ENTRY, e.what());
    std::abort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\n%s: an exception left the entry: %s\n", PXREAD_FUZZ_ENTRY, e.what());
    std::abort();
  }
  return 0;
}
