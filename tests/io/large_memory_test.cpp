// Large blocks: contents kept across every kind of resize (within the allocator, into and out
// of a mapping, within one mapping, between two), mappings aligned and advised for huge pages,
// sizes no mapping can hold refused, and a container grown through the allocator.
#include "io/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sanitizer.h"

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

// Byte i of a block filled for the test.
unsigned char pattern(std::size_t i) {
  return static_cast<unsigned char>((i * 131) ^ (i >> 12));
}

void fill(void* block, std::size_t bytes) {
  auto* p = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    p[i] = pattern(i);
}

// The first index where the block differs from the pattern, or `bytes`.
std::size_t matching(const void* block, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (p[i] != pattern(i)) return i;
  return bytes;
}

// The flags line of the mapping that holds `address`, from /proc/self/smaps, or "".
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

TEST(LargeMemory, ResizesKeepTheBytesBothBlocksHold) {
  // Each step resizes the block of the step before: within the allocator, into a mapping,
  // within one mapping's huge pages, to a longer mapping, to a shorter one, and back out.
  const std::vector<std::size_t> sizes = {
      1,      4096, io::LARGE_BLOCK - 1, io::LARGE_BLOCK, 2 * MB - 100, 2 * MB + 1, 9 * MB,
      3 * MB, 1000};
  void* block = io::allocate_large(0);
  ASSERT_NE(block, nullptr);
  std::size_t bytes = 0;
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    void* resized = io::resize_large(block, bytes, size);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(matching(resized, std::min(bytes, size)), std::min(bytes, size));
    fill(resized, size);
    block = resized;
    bytes = size;
  }
  io::free_large(block, bytes);
  io::free_large(nullptr, 5 * MB);
}

TEST(LargeMemory, MappingsBeginOnAHugePageAndAreAdvisedForThem) {
  if (!io::maps_large(io::LARGE_BLOCK)) GTEST_SKIP() << "this build uses the allocator only";
  EXPECT_FALSE(io::maps_large(io::LARGE_BLOCK - 1));
  for (std::size_t size : {io::LARGE_BLOCK, 2 * MB, 7 * MB + 3}) {
    SCOPED_TRACE(size);
    void* block = io::allocate_large(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * MB), 0u);
    fill(block, size);
    EXPECT_EQ(matching(block, size), size);
    // A kernel without huge pages for such mappings refuses the advice, and says so here.
    std::ifstream modes("/sys/kernel/mm/transparent_hugepage/enabled");
    if (modes) {
      EXPECT_NE(mapping_flags(block).find(" hg"), std::string::npos);
    }
    io::free_large(block, size);
  }
}

TEST(LargeMemory, SizesNoMappingHoldsAreRefused) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer ends the process on such an allocation");
  EXPECT_EQ(io::allocate_large(static_cast<std::size_t>(-1)), nullptr);
  EXPECT_EQ(io::allocate_large(static_cast<std::size_t>(-1) / 2), nullptr);
  void* block = io::allocate_large(3 * MB);
  ASSERT_NE(block, nullptr);
  fill(block, 3 * MB);
  EXPECT_EQ(io::resize_large(block, 3 * MB, static_cast<std::size_t>(-1) - 5), nullptr);
  EXPECT_EQ(matching(block, 3 * MB), 3 * MB);  // left as it was
  io::free_large(block, 3 * MB);
  std::vector<char, io::LargeAllocator<char>> too_long;
  EXPECT_THROW(too_long.reserve(too_long.max_size()), std::bad_alloc);
}

TEST(LargeMemory, ContainersGrowThroughTheAllocator) {
  std::vector<std::uint64_t, io::LargeAllocator<std::uint64_t>> values;
  for (std::uint64_t i = 0; i < 600'000; ++i)  // past a mapping of 4 MB
    values.push_back(i * i);
  for (std::uint64_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(values[i], i * i);
  values.clear();
  values.shrink_to_fit();
  EXPECT_EQ(values.capacity(), 0u);
}

// The allocator holds no state: any two compare equal, whatever they allocate, so a container
// that takes over another's storage (a move, a swap) frees it through its own allocator. A
// block made through one allocator is freed through another, rebound, below and above the
// size that gets a mapping (the address sanitizer sees a mismatch among the small ones).
TEST(LargeMemory, AnyTwoAllocatorsShareTheirBlocks) {
  io::LargeAllocator<std::uint64_t> makes;
  io::LargeAllocator<std::uint64_t> frees{io::LargeAllocator<char>{}};
  EXPECT_TRUE(makes == io::LargeAllocator<char>{});
  for (std::size_t count : {std::size_t{16}, 3 * MB / sizeof(std::uint64_t)}) {
    SCOPED_TRACE(count);
    std::uint64_t* block = makes.allocate(count);
    fill(block, count * sizeof(std::uint64_t));
    EXPECT_EQ(matching(block, count * sizeof(std::uint64_t)), count * sizeof(std::uint64_t));
    frees.deallocate(block, count);
  }
  std::vector<int, io::LargeAllocator<int>> one(400'000, 7), other;
  other = std::move(one);
  other.swap(one);
  EXPECT_EQ(one.size(), 400'000u);
  EXPECT_EQ(one[399'999], 7);
}

}  // namespace
