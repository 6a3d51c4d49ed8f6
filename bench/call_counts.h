/*
 * The counts the preload library of the peers benchmark keeps in a shared file.
 */
#pragma once

#include <atomic>

namespace bench {

struct CallCounts {
  std::atomic<long> writes{0};  // write() calls to a terminal
  std::atomic<long> bytes{0};
  std::atomic<long> zeroPolls{0};  // poll() with a zero timeout
  std::atomic<long> sigactions{0};
  std::atomic<long> reads{0};  // read() calls, on any descriptor
  std::atomic<long> waits{0};  // poll() and ppoll() calls, whatever their timeout
};

}  // namespace bench
