// Where libdbd's handle lives: the caller's storage (nothing allocated, any alignment, too
// little refused), a caller's allocator (every block given back with its size), malloc, and
// the whole-file read; and what happens when memory runs out in each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbd.h"
#include "dbd/dbd_format.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

// The C++ runtime's allocations fail while this is set.
bool g_new_fails = false;
// Allocations of the C++ runtime and of the C library are counted while this is set.
bool g_counting = false;
std::size_t g_allocations = 0;

void count_allocation() {
  if (g_counting) ++g_allocations;
}

}  // namespace

// The C library's allocation functions, wrapped at link time (--wrap) in this program and in
// the static library it links, so that every call is counted.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** block, std::size_t alignment, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  count_allocation();
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  count_allocation();
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
  count_allocation();
  return __real_realloc(block, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
  count_allocation();
  return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  count_allocation();
  return __real_posix_memalign(block, alignment, size);
}
}

// Every form of the C++ runtime's allocation goes through malloc and free here, so that a
// block taken by one form and given back by another (as the standard library's temporary
// buffers do) still pairs up.
namespace {
void* allocate(std::size_t size) {
  count_allocation();
  if (g_new_fails) return nullptr;
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace {

using testing_support::compile;

// An allocator that counts, remembers every live block with its size, and can be told to fail
// from its n-th call on.
struct Counting {
  std::size_t calls = 0, fail_from = SIZE_MAX;
  std::vector<std::pair<void*, std::size_t>> live;
  std::size_t peak = 0, in_use = 0;
  // Room made up front, so that keeping a block needs no allocation of the C++ runtime's.
  Counting() { live.reserve(16); }

  static void* alloc(void* context, std::size_t size) {
    auto& self = *static_cast<Counting*>(context);
    if (self.calls++ >= self.fail_from) return nullptr;
    void* block = std::malloc(size);
    self.live.emplace_back(block, size);
    self.in_use += size;
    self.peak = std::max(self.peak, self.in_use);
    return block;
  }
  static void release(void* context, void* block, std::size_t size) {
    auto& self = *static_cast<Counting*>(context);
    for (auto it = self.live.begin(); it != self.live.end(); ++it)
      if (it->first == block) {
        EXPECT_EQ(it->second, size) << "a block given back with another size";
        self.in_use -= size;
        self.live.erase(it);
        std::free(block);
        return;
      }
    ADD_FAILURE() << "a block given back that was not given";
  }
  dbd_allocator allocator() { return {alloc, release, this}; }
};

// A schema of 300 records, each with a key and an array, each the owner of the next two: long
// sections, owner chains of two entries and member runs of two.
std::string many_records() {
  std::string source = "prefix many;\n";
  auto name = [](int n) { return "r" + std::to_string(1000 + n); };
  for (int n = 0; n < 300; ++n) {
    source +=
        "struct " + name(n) + " { key long id; char note[" + std::to_string(n % 7 + 1) + "];\n";
    for (int next = n + 1; next <= n + 2 && next < 300; ++next)
      source += "connect " + name(next) + (next == n + 1 ? " key id" : "") + ";\n";
    source += "};\n";
  }
  return compile(source);
}

// Reads every accessor of every record, field, key, owner, member and connection; the sum
// of what they return keeps the reads from being left out.
std::size_t walk_everything(const dbd_definition* d) {
  std::size_t sum = dbd_prefix(d).length + dbd_file_version(d).length;
  for (std::uint16_t n = 0; n < dbd_record_count(d); ++n) {
    const dbd_record r = dbd_record_at(d, n);
    std::uint16_t found = 0;
    sum += r.name.length + dbd_find_record(d, r.name.data, r.name.length, &found);
    for (std::uint16_t i = 0; i < r.field_count; ++i) {
      const dbd_field f = dbd_field_at(d, n, i);
      sum +=
          f.offset + f.type_name.length + dbd_find_field(d, n, f.name.data, f.name.length, &found);
    }
    for (std::uint16_t i = 0; i < r.key_count; ++i)
      sum += dbd_key_at(d, n, i).length;
    for (std::uint16_t i = 0; i < r.owner_count; ++i)
      sum += dbd_owner_at(d, n, i).owner;
    for (std::uint16_t i = 0; i < r.member_count; ++i)
      sum += dbd_member_at(d, n, i).member;
  }
  for (std::uint16_t k = 0; k < dbd_connection_count(d); ++k)
    sum += dbd_connection_at(d, k).key_field;
  return sum;
}

TEST(Memory, TheCallersStorageIsEnoughAtAnyAlignment) {
  const std::string image = compile(testing_support::library_source());
  for (unsigned flags : {DBD_BORROW, DBD_COPY}) {
    const std::size_t size = dbd_storage_size(image.data(), image.size(), flags);
    // The tables are two bytes per field and per record, plus the owner chains; a copy adds
    // the image.
    EXPECT_LT(size, 4096 + (flags & DBD_COPY ? image.size() : 0));
    for (std::size_t misalign = 0; misalign < 8; ++misalign) {
      std::vector<unsigned char> storage(size + misalign);
      dbd_definition* d = nullptr;
      dbd_diagnostic diagnostic;
      ASSERT_EQ(dbd_open_memory_in(image.data(), image.size(), flags, storage.data() + misalign,
                                   size, &d, &diagnostic),
                DBD_OK)
          << diagnostic.text;
      EXPECT_EQ(dbd_record_count(d), 12);
      EXPECT_EQ(std::string(dbd_prefix(d).data), "lib");
      const auto* handle = reinterpret_cast<const unsigned char*>(d);
      EXPECT_TRUE(handle >= storage.data() + misalign && handle < storage.data() + size + misalign);
      if (flags & DBD_COPY) {
        const auto* copy = static_cast<const unsigned char*>(dbd_image(d));
        EXPECT_TRUE(copy >= storage.data() &&
                    copy + image.size() <= storage.data() + size + misalign);
      }
      dbd_close(d);  // releases nothing: the storage is the caller's
      // One byte less is refused before anything is written.
      d = reinterpret_cast<dbd_definition*>(storage.data());
      EXPECT_EQ(dbd_open_memory_in(image.data(), image.size(), flags, storage.data() + misalign,
                                   size - 1, &d, &diagnostic),
                DBD_STORAGE_TOO_SMALL);
      EXPECT_EQ(d, nullptr);
      EXPECT_EQ(diagnostic.status, DBD_STORAGE_TOO_SMALL);
    }
  }
}

// The storage a handle needs depends on the header's counts alone, so it is bounded whatever
// the bytes hold: the largest counts ask for well under a megabyte.
TEST(Memory, StorageIsBoundedByTheCounts) {
  std::string header(dbd::HEADER_SIZE, '\xff');
  const std::size_t largest = dbd_storage_size(header.data(), header.size(), DBD_BORROW);
  EXPECT_LT(largest, std::size_t{1} << 20);
  EXPECT_GE(largest, 2 * 0xFFFFu * 5);
  const std::size_t empty = dbd_storage_size(nullptr, 0, DBD_BORROW);
  EXPECT_EQ(dbd_storage_size(header.data(), 10, DBD_BORROW), empty);
  EXPECT_EQ(dbd_storage_size(header.data(), 10, DBD_COPY), empty + 10);
  EXPECT_LT(empty, 256u);
}

TEST(Memory, TheAllocatorGetsBackEveryBlock) {
  const std::string image = compile(testing_support::library_source());
  std::string damaged = image;
  damaged[0] = 'X';
  for (const std::string* bytes : {&image, static_cast<const std::string*>(&damaged)}) {
    for (unsigned flags : {DBD_BORROW, DBD_COPY}) {
      Counting counting;
      const dbd_allocator allocator = counting.allocator();
      dbd_definition* d = nullptr;
      dbd_diagnostic diagnostic;
      const dbd_status status =
          dbd_open_memory_with(bytes->data(), bytes->size(), flags, &allocator, &d, &diagnostic);
      EXPECT_EQ(status, bytes == &image ? DBD_OK : DBD_INVALID);
      EXPECT_EQ(counting.calls, 1u) << "one block per handle";
      EXPECT_EQ(counting.live.size(), status == DBD_OK ? 1u : 0u);
      if (status == DBD_OK) {
        EXPECT_EQ(counting.live[0].second, dbd_storage_size(image.data(), image.size(), flags));
      }
      dbd_close(d);
      EXPECT_TRUE(counting.live.empty());
    }
  }
}

TEST(Memory, AnAllocatorThatFailsIsReported) {
  const std::string image = compile(testing_support::kWorkedExample);
  Counting counting;
  counting.fail_from = 0;
  const dbd_allocator allocator = counting.allocator();
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic;
  EXPECT_EQ(dbd_open_memory_with(image.data(), image.size(), 0, &allocator, &d, &diagnostic),
            DBD_NO_MEMORY);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(diagnostic.status, DBD_NO_MEMORY);
}

// Every open in the caller's storage, of a sound image or of one refused for any rule a bit
// flip reaches, and every accessor after it, allocates nothing: neither the C++ runtime nor
// the C library is asked for memory (and the runtime's allocation fails meanwhile, so an
// attempt would show as an exception too).
TEST(Memory, TheOpenInTheCallersStorageAllocatesNothing) {
  std::vector<std::string> images = {compile(testing_support::library_source()),
                                     compile(testing_support::kWorkedExample), many_records()};
  // Every bit of the library example's header and of the first 46 bytes (a record entry's
  // size) of each section.
  const std::string library = images[0];
  const dbd::Layout layout =
      dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(library.data())));
  for (std::size_t start : {std::size_t{0}, layout.record_entry(0), layout.owner_entry(0),
                            layout.member_entry(0), layout.field_entry(0)})
    for (std::size_t at = start; at < start + (start == 0 ? dbd::HEADER_SIZE : dbd::RECORD_SIZE);
         ++at)
      for (int bit = 0; bit < 8; ++bit) {
        images.push_back(library);
        images.back()[at] = static_cast<char>(images.back()[at] ^ (1 << bit));
      }
  images.push_back(library.substr(0, 100));  // shorter than a header
  images.push_back(library.substr(0, library.size() - 1));

  std::set<std::string> rules;
  std::size_t opened = 0;
  for (const std::string& image : images)
    for (unsigned flags : {DBD_BORROW, DBD_COPY}) {
      std::vector<unsigned char> storage(dbd_storage_size(image.data(), image.size(), flags));
      dbd_definition* d = nullptr;
      dbd_diagnostic diagnostic;
      g_allocations = 0;
      g_counting = g_new_fails = true;
      const dbd_status status = dbd_open_memory_in(image.data(), image.size(), flags,
                                                   storage.data(), storage.size(), &d, &diagnostic);
      const std::size_t walked = status == DBD_OK ? walk_everything(d) : 0;
      dbd_close(d);
      g_counting = g_new_fails = false;
      ASSERT_EQ(g_allocations, 0u) << diagnostic.text;
      if (status == DBD_OK) {
        ++opened;
        EXPECT_GT(walked, 0u);
      } else {
        ASSERT_EQ(status, DBD_INVALID);
        rules.insert(diagnostic.rule);
      }
    }
  // The counters see what they count.
  g_allocations = 0;
  g_counting = true;
  // Through volatile pointers: an optimiser may drop a block that is freed unused.
  void* volatile block = std::malloc(16);
  std::free(block);
  int* volatile number = new int(1);
  delete number;
  g_counting = false;
  EXPECT_GE(g_allocations, 2u);
  // Sound images and damaged ones that are still sound (a flip in a name), and refusals for
  // many rules, the length, names, chains and pairing among them.
  EXPECT_GT(opened, 6u);
  for (const char* rule :
       {"length", "banner", "prefix", "reserved", "name", "record-number", "totals", "field-range",
        "owner-chain", "member-chain", "pairing", "type", "key-flags"})
    EXPECT_EQ(rules.count(rule), 1u) << rule;
}

// DBDTOOL check's detailed list takes its memory from the C++ runtime; when that fails, the
// check says so and lists nothing.
TEST(Memory, TheDetailedChecksMemoryFailingIsReported) {
  const std::string image = compile(testing_support::kWorkedExample);
  std::size_t found = 7;
  dbd_diagnostic finding;
  g_new_fails = true;
  const dbd_status check = dbd_check_memory(image.data(), image.size(), &finding, 1, &found);
  g_new_fails = false;
  EXPECT_EQ(check, DBD_NO_MEMORY);
  EXPECT_EQ(found, 0u);
}

TEST(Memory, LargerThanAnyDefinitionIsRefusedUnread) {
  Counting counting;
  const dbd_allocator allocator = counting.allocator();
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic;
  const std::string one(1, '\0');
  EXPECT_EQ(
      dbd_open_memory_with(one.data(), dbd::MAX_FILE_SIZE + 1, 0, &allocator, &d, &diagnostic),
      DBD_TOO_LARGE);
  EXPECT_EQ(counting.calls, 0u);
}

// Reading files: a sound file opens and is the handle's own; a damaged one is refused with its
// rule; a missing file and a folder give the system's error; a file larger than any
// definition is refused after reading no more than one byte past the largest.
TEST(Memory, OpenFile) {
  testing_support::TempDir dir;
  const std::string image = compile(testing_support::library_source());
  dir.write("good.dbd", image);
  std::string damaged = image;
  damaged[dbd::header_at::reserved] = 1;
  dir.write("damaged.dbd", damaged);
  dir.write("huge.dbd", std::string(dbd::MAX_FILE_SIZE + 1, '\0'));
  dir.write("empty.dbd", "");
  struct Case {
    const char* name;
    dbd_status status;
    int error;
    const char* rule;
  };
  const Case cases[] = {
      {"good.dbd", DBD_OK, 0, ""},
      {"damaged.dbd", DBD_INVALID, 0, "reserved"},
      {"empty.dbd", DBD_INVALID, 0, "length"},
      {"missing.dbd", DBD_IO_ERROR, ENOENT, ""},
      {".", DBD_IO_ERROR, EISDIR, ""},
      {"huge.dbd", DBD_TOO_LARGE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counting counting;
    const dbd_allocator allocator = counting.allocator();
    dbd_definition* d = nullptr;
    dbd_diagnostic diagnostic;
    const std::string path = std::string(c.name) == "." ? dir.path() : dir.file(c.name);
    ASSERT_EQ(dbd_open_file(path.c_str(), DBD_BORROW, &allocator, &d, &diagnostic), c.status)
        << diagnostic.text;
    EXPECT_EQ(diagnostic.error_number, c.error);
    EXPECT_STREQ(diagnostic.rule, c.rule);
    if (c.error) {
      EXPECT_STREQ(diagnostic.text, std::strerror(c.error));
    }
    EXPECT_LE(counting.peak, 2 * (dbd::MAX_FILE_SIZE + 1) + 1024);
    if (c.status == DBD_OK) {
      EXPECT_EQ(dbd_record_count(d), 12);
      EXPECT_EQ(dbd_image_size(d), image.size());
      EXPECT_EQ(counting.live.size(), 1u) << "the read's buffer is given back";
    }
    dbd_close(d);
    EXPECT_TRUE(counting.live.empty());
  }
  // With malloc, and from a pipe, whose size is unknown until its end.
  dbd_definition* d = nullptr;
  ASSERT_EQ(dbd_open_file(dir.file("good.dbd").c_str(), DBD_COPY, nullptr, &d, nullptr), DBD_OK);
  EXPECT_EQ(dbd_record_count(d), 12);
  dbd_close(d);
}

// A file read from a pipe grows its buffer as it goes; an allocator failing on the way is
// reported as no memory, with every block given back.
TEST(Memory, OpenFileFromAPipe) {
  const std::string image = compile(testing_support::library_source());
  testing_support::TempDir dir;
  const std::string fifo = dir.file("pipe.dbd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that fails early closes the pipe before the writer is done: the writer is then
  // told so by its write failing (EPIPE), not by a signal.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
  for (std::size_t fail_from : {SIZE_MAX, std::size_t{1}, std::size_t{0}}) {
    SCOPED_TRACE(fail_from);
    std::thread writer([&] {
      int fd = ::open(fifo.c_str(), O_WRONLY);
      for (std::size_t at = 0; fd >= 0 && at < image.size();) {
        ssize_t n = ::write(fd, image.data() + at, image.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
      }
      if (fd >= 0) ::close(fd);
    });
    Counting counting;
    counting.fail_from = fail_from;
    const dbd_allocator allocator = counting.allocator();
    dbd_definition* d = nullptr;
    dbd_diagnostic diagnostic;
    const dbd_status status = dbd_open_file(fifo.c_str(), 0, &allocator, &d, &diagnostic);
    writer.join();
    EXPECT_EQ(status, fail_from == SIZE_MAX ? DBD_OK : DBD_NO_MEMORY) << diagnostic.text;
    EXPECT_EQ(dbd_record_count(d), fail_from == SIZE_MAX ? 12 : 0);
    dbd_close(d);
    EXPECT_TRUE(counting.live.empty());
  }
  sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
