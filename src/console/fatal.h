/*
 * Failures that end the program with the fatal report. Host operations throw a FatalError carrying
 * the classic BASIC runtime error number; the driver lets it reach main, which shows the report.
 * A screen that can recover from a failure (opening an issue the user picked) catches it instead.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace console {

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

class FatalError : public std::runtime_error {
 public:
  // `operation` names what failed ("open input"), `subject` the file, device or command.
  FatalError(int number, std::string operation, std::string subject);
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

}  // namespace console
