/*
 * The BASIC runtime error texts, and the text and report location of a host failure.
 */
#include "host/host_error.h"

#include <cstdio>

namespace host {

// A number without a case still gets a text, so describe can build a message for whatever number a
// HostError is given.
std::string errorText(int number) {
  switch (number) {
    case error::kInternalError: return "Internal error";
    case error::kFileNotFound: return "File not found";
    case error::kFileAlreadyOpen: return "File already open";
    case error::kDeviceIo: return "Device I/O error";
    case error::kDiskFull: return "Disk full";
    case error::kBadFileName: return "Bad file name";
    case error::kDeviceUnavailable: return "Device unavailable";
    case error::kPathFileAccess: return "Path/File access error";
    case error::kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

namespace {

// Number 53 with "open input" and "A.TXT" gives "File not found (open input: A.TXT)"; an empty
// subject drops the colon too.
std::string describe(int number, const std::string& operation, const std::string& subject) {
  std::string text = errorText(number) + " (" + operation;
  if (!subject.empty()) text += ": " + subject;
  return text + ")";
}

}  // namespace

// The base class is initialised first, so describe reads both strings before the members move them
// away.
HostError::HostError(int number, std::string operation, std::string subject)
    : std::runtime_error(describe(number, operation, subject)),
      number_(number),
      operation_(std::move(operation)),
      subject_(std::move(subject)) {}

std::string HostError::location() const {
  // A stable "segment:offset" from the failing operation's name (FNV-1a, folded to 16 bits).
  std::uint32_t hash = 2166136261u;
  // The cast keeps the hash the same whether char is signed or not; the unsigned product wraps
  // modulo 2^32.
  for (char ch : operation_) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
  char text[16];
  // Error 53 (0x35) gives the segment 1035.
  std::snprintf(text, sizeof text, "%04X:%04X", 0x1000u + static_cast<unsigned>(number_),
                static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFFu));
  return text;
}

}  // namespace host
