// libdbd_open: what opening a definition file with libdbd and walking all of it costs, beside
// its floor, reading the file into memory and nothing else. Run on the largest sound file
// (bench/run makes it with gen_crafted --shape sound --records 65535).
//
//   libdbd_open FILE [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbd.h"

namespace {

std::string g_path;

// The whole file in a string, read as a reader of the file would: one read into room for it.
std::string read_file(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0) bytes.resize(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// Every record, field, key, owner and member; the sum keeps the reads from being optimised away.
std::size_t walk(const dbd_definition* d) {
  std::size_t sum = 0;
  for (std::uint16_t n = 0; n < dbd_record_count(d); ++n) {
    const dbd_record r = dbd_record_at(d, n);
    sum += r.name.length + r.length;
    for (std::uint16_t i = 0; i < r.field_count; ++i) {
      const dbd_field f = dbd_field_at(d, n, i);
      sum += f.offset + f.length + f.name.length;
    }
    for (std::uint16_t i = 0; i < r.key_count; ++i)
      sum += dbd_key_at(d, n, i).key_number;
    for (std::uint16_t i = 0; i < r.owner_count; ++i)
      sum += dbd_owner_at(d, n, i).owner;
    for (std::uint16_t i = 0; i < r.member_count; ++i)
      sum += dbd_member_at(d, n, i).member;
  }
  return sum;
}

// The floor: the file read into memory.
void BM_ReadIntoMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes = read_file(g_path);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The file read, opened (checked and indexed) and walked whole.
void BM_ReadOpenAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes = read_file(g_path);
    dbd_definition* d = nullptr;
    if (dbd_open_memory(bytes.data(), bytes.size(), DBD_BORROW, &d, nullptr) != DBD_OK) {
      state.SkipWithError("the file is not sound");
      return;
    }
    benchmark::DoNotOptimize(walk(d));
    dbd_close(d);
  }
}

// The same with the library reading the file (dbd_open_file) into its own copy.
void BM_OpenFileAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    dbd_definition* d = nullptr;
    if (dbd_open_file(g_path.c_str(), DBD_BORROW, nullptr, &d, nullptr) != DBD_OK) {
      state.SkipWithError("the file is not sound");
      return;
    }
    benchmark::DoNotOptimize(walk(d));
    dbd_close(d);
  }
}

// The walk alone, on a handle opened once: what a reader pays per pass once open.
void BM_WalkOnly(benchmark::State& state) {
  std::string bytes = read_file(g_path);
  dbd_definition* d = nullptr;
  if (dbd_open_memory(bytes.data(), bytes.size(), DBD_BORROW, &d, nullptr) != DBD_OK) {
    state.SkipWithError("the file is not sound");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(walk(d));
  dbd_close(d);
}

BENCHMARK(BM_ReadIntoMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOpenAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFileAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: libdbd_open FILE [Google Benchmark options]\n");
    return 2;
  }
  g_path = argv[1];
  if (read_file(g_path).empty()) {
    std::fprintf(stderr, "libdbd_open: cannot read %s\n", argv[1]);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
