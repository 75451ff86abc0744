// The output written piece by piece.
#include "compiler/output_pieces.h"

namespace schemac {

// After the first failed write, error_ keeps that error and later pieces are dropped; without a
// file, each piece is kept in memory instead.
void OutputPieces::flush() {
  std::string_view piece(buffer_.get(), used_);
  used_ = 0;
  if (!file_) {
    kept_ += piece;
  } else if (error_ == 0 && !piece.empty()) {
    error_ = file_->write(piece);
  }
}

void OutputPieces::append_long(std::string_view bytes) {
  while (!bytes.empty()) {
    // Chunks of at most PIECE bytes are what room() accepts; it flushes first when fewer than n
    // bytes are free.
    std::size_t n = std::min(bytes.size(), PIECE);
    std::memcpy(room(n), bytes.data(), n);
    advance(n);
    bytes.remove_prefix(n);
  }
}

}  // namespace schemac
