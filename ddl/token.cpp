// The token list's storage: a large block (io/large_memory.h), grown as realloc grows a
// block, since the scanner writes past the tokens it has counted so far.
#include "ddl/token.h"

#include <new>
#include <type_traits>

#include "io/large_memory.h"

namespace ddl {

void TokenList::reserve(std::size_t capacity) {
  static_assert(std::is_trivially_copyable_v<Lexeme> && std::is_trivially_destructible_v<Lexeme>);
  if (capacity <= capacity_) return;
  if (capacity > static_cast<std::size_t>(-1) / sizeof(Lexeme)) throw std::bad_alloc();
  void* grown = io::resize_large(block_, capacity_ * sizeof(Lexeme), capacity * sizeof(Lexeme));
  if (!grown) throw std::bad_alloc();
  block_ = static_cast<Lexeme*>(grown);
  capacity_ = capacity;
}

void TokenList::release() {
  io::free_large(block_, capacity_ * sizeof(Lexeme));
  block_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace ddl
