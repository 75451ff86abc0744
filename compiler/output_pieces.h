// An output written in pieces through one buffer, so that an output of any length touches
// only the buffer's pages: the .dbd image and the header text of a schema at the limits are
// megabytes each, and building them whole cost a page fault per 4 KB of them. The pieces
// go to the output file's temporary, which replaces nothing until its commit, so a failure
// part way still leaves the older file as it was.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "io/output_file.h"

namespace schemac {

class OutputPieces {
 public:
  static constexpr std::size_t PIECE = 64 * 1024;

  // Each full buffer is written to `file`, opened already.
  explicit OutputPieces(io::OutputFile& file) : file_(&file) {}
  // Everything is kept in memory instead, for text().
  OutputPieces() = default;
  OutputPieces(const OutputPieces&) = delete;
  OutputPieces& operator=(const OutputPieces&) = delete;

  // Room for `n` bytes (at most PIECE) after those appended so far, which advance() then
  // counts as appended.
  char* room(std::size_t n) {
    if (PIECE - used_ < n) flush();
    return buffer_.get() + used_;
  }
  void advance(std::size_t n) { used_ += n; }
  void append(std::string_view bytes) {
    if (bytes.size() <= PIECE - used_) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      append_long(bytes);
    }
  }

  // Writes what is left; 0, or the C library's error number of the first write that failed
  // (nothing more was written after it).
  [[nodiscard]] int finish() {
    flush();
    return error_;
  }
  // In memory: everything appended.
  const std::string& text() {
    flush();
    return kept_;
  }

 private:
  void flush();
  void append_long(std::string_view bytes);

  io::OutputFile* file_ = nullptr;
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(PIECE);
  std::size_t used_ = 0;
  int error_ = 0;
  std::string kept_;
};

}  // namespace schemac
