/*
 * The failure of a host operation: a HostError carries the classic BASIC runtime error number,
 * what failed and on what. Where the reader can go on, it catches the failure: discovery passes
 * over an issue it cannot read and a drive this host does not have; opening an issue (outside a
 * search, which goes on with the next issue), loading an article and saving show the error on the
 * prompt row. Any other failure reaches the driver, which ends the program with the console's fatal
 * report of the number and location.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace host {

namespace error {
inline constexpr int kInternalError = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

// The BASIC text of an error number ("File not found").
std::string errorText(int number);

class HostError : public std::runtime_error {
 public:
  // `operation` names what failed ("open input"), `subject` the file, device or command.
  HostError(int number, std::string operation, std::string subject);
  int number() const { return number_; }
  const std::string& operation() const { return operation_; }
  const std::string& subject() const { return subject_; }
  // The report's location, derived from the operation so that each failing place reads the same
  // from run to run.
  std::string location() const;

 private:
  int number_;
  std::string operation_;
  std::string subject_;
};

}  // namespace host
