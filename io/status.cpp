// The wording of a failed step on the file system.
#include "io/status.h"

#include <cerrno>
#include <cstring>

namespace io {

Status Status::from_errno(const char* operation, std::string_view path) {
  const int error = errno;
  return {error, operation, std::string(path)};
}

const char* Status::reason() const {
  return std::strerror(error_);
}

std::string Status::text() const {
  if (ok()) return {};
  std::string text = operation_;
  if (!path_.empty()) text += ' ' + path_;
  return text + ": " + reason();
}

}  // namespace io
