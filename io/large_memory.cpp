// Large blocks as mappings advised for huge pages, small ones from the allocator.
#include "io/large_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The address sanitizer knows only the allocator's blocks: a mapping would hide reads past
// the end of one.
#if defined(__SANITIZE_ADDRESS__)
#define LARGE_MEMORY_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
#define LARGE_MEMORY_PLAIN 1
#endif
#endif
#if !defined(__linux__) || !defined(MAP_ANONYMOUS)
#define LARGE_MEMORY_PLAIN 1
#endif

namespace io {

namespace {

#ifndef LARGE_MEMORY_PLAIN

// A huge page on the machines we build for (x86-64, and arm64 with 4 KB pages). Where the
// kernel's is larger the blocks are still sound, only faulted in smaller pages.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// The length of the mapping for a block of `bytes`: whole huge pages, or 0 when that
// overflows.
std::size_t mapping_length(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(-1) - 2 * HUGE_PAGE) return 0;
  return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

// One huge page more is mapped than the block needs, and what lies before the first boundary
// and after the block's end is given back, so the block begins on a boundary and every huge
// page of it lies whole inside the mapping (the kernel uses one only there).
void* map_block(std::size_t bytes) {
  const std::size_t length = mapping_length(bytes);
  if (length == 0) return nullptr;
  void* raw =
      mmap(nullptr, length + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (at + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::size_t head = start - at;
  if (head > 0) munmap(raw, head);
  if (head < HUGE_PAGE) munmap(reinterpret_cast<void*>(start + length), HUGE_PAGE - head);
  void* block = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  // Refused where the kernel has no huge pages for such mappings: small pages then.
  (void)madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void unmap_block(void* block, std::size_t bytes) {
  munmap(block, mapping_length(bytes));
}

#endif

}  // namespace

bool maps_large(std::size_t bytes) noexcept {
#ifdef LARGE_MEMORY_PLAIN
  static_cast<void>(bytes);
  return false;
#else
  return bytes >= LARGE_BLOCK;
#endif
}

void* allocate_large(std::size_t bytes) noexcept {
#ifndef LARGE_MEMORY_PLAIN
  if (maps_large(bytes)) return map_block(bytes);
#endif
  return std::malloc(std::max<std::size_t>(bytes, 1));
}

void free_large(void* block, std::size_t bytes) noexcept {
  if (!block) return;
#ifndef LARGE_MEMORY_PLAIN
  if (maps_large(bytes)) return unmap_block(block, bytes);
#endif
  static_cast<void>(bytes);
  std::free(block);
}

void* resize_large(void* block, std::size_t old_bytes, std::size_t new_bytes) noexcept {
  if (!block) return allocate_large(new_bytes);
  if (!maps_large(old_bytes) && !maps_large(new_bytes))
    return std::realloc(block, std::max<std::size_t>(new_bytes, 1));
#ifndef LARGE_MEMORY_PLAIN
  // The mapping may already reach far enough.
  if (maps_large(old_bytes) && maps_large(new_bytes) &&
      mapping_length(old_bytes) == mapping_length(new_bytes))
    return block;
#endif
  void* moved = allocate_large(new_bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(old_bytes, new_bytes));
  free_large(block, old_bytes);
  return moved;
}

}  // namespace io
