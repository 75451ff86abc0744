// The outcome of a step on the file system as a value: success, or the C library's error
// number of what failed, with the operation that failed and the path it failed on. How a
// failure reads is decided here and nowhere else: reason() is the C library's wording of the
// error, text() the whole account, "OPERATION PATH: REASON".
#pragma once

#include <string>
#include <string_view>

namespace io {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  // A failure: `error` is an errno value, never 0.
  Status(int error, const char* operation, std::string path)
      : error_(error), operation_(operation), path_(std::move(path)) {}
  // The failure of the call that has just set errno (read before anything else is done, so
  // that making the path's copy cannot change it).
  static Status from_errno(const char* operation, std::string_view path);

  // True for a failure, so that `if (io::Status failed = step()) return failed;` hands a
  // failure on as the error numbers were.
  explicit operator bool() const { return error_ != 0; }
  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  // What was being done ("create", "write", "rename"), and on what; empty for success.
  const char* operation() const { return operation_; }
  const std::string& path() const { return path_; }

  // The C library's words for the error ("Permission denied").
  const char* reason() const;
  // "OPERATION PATH: REASON" ("OPERATION: REASON" without a path); empty for success.
  std::string text() const;

 private:
  int error_ = 0;
  const char* operation_ = "";
  std::string path_;
};

}  // namespace io
