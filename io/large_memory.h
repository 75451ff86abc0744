// Memory for the few arrays that grow with a whole input: the loaded source, the token list,
// the model's declarations. A block of a megabyte or more is a mapping of its own, aligned to
// and advised for huge pages, so that the first touch of each two megabytes costs one page
// fault instead of 512; a compile at the limits touches some 40 MB, and on a virtual machine a
// fault costs about as much as scanning a kilobyte. Only the pages touched become resident,
// so a generous reservation still costs address space rather than memory.
//
// Smaller blocks, systems without such mappings, and builds under the address sanitizer use
// the ordinary allocator: the sanitizer then still sees every read past a block's end.
//
// A block is not zeroed for its caller (a mapping happens to be, the allocator's blocks are
// not). A program that analyses over and over (an editor's server) keeps its containers and
// clears them instead of freeing them: the mapping and the pages it touched stay for the next
// round, whatever the C library's allocator is tuned to keep.
#pragma once

#include <cstddef>
#include <new>

namespace io {

// The smallest block that gets a mapping of its own.
inline constexpr std::size_t LARGE_BLOCK = std::size_t{1} << 20;

// At least `bytes` bytes aligned for any object, or nullptr when memory runs out.
[[nodiscard]] void* allocate_large(std::size_t bytes) noexcept;
// A block from allocate_large(bytes) or resize_large(..., bytes), with the same `bytes`;
// nullptr is ignored.
void free_large(void* block, std::size_t bytes) noexcept;
// As realloc: a block of `new_bytes` holding the first min(old, new) bytes of `block`, which
// is then freed; or nullptr, and `block` stays as it was. `block` may be nullptr (old 0).
[[nodiscard]] void* resize_large(void* block, std::size_t old_bytes,
                                 std::size_t new_bytes) noexcept;
// Whether blocks of `bytes` are mappings of their own in this build (for tests).
bool maps_large(std::size_t bytes) noexcept;

// The allocator of a standard container that may grow with the input.
template <class T>
struct LargeAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  using value_type = T;

  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* block = allocate_large(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t n) noexcept { free_large(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace io
