// The language server's answer to typing: opens a source in the server, in process, then
// sends changes of one byte (a blank put in front of the first line and taken away again)
// and times each from the didChange to the publishDiagnostics it brings back. The server is
// driven as `DDLTOOL lsp` drives it: the bytes come in reads of at most 64 KB, and what it
// sends goes out through the program's console to a client that reads it and lets it go.
//
//   lsp_latency FILE [--runs N] [--hints] [--lenses] [--symbols] [--tokens]
//
// --hints sends with each change the inlay hints request of the first 60 lines (what an
// editor shows and asks for after a change), --lenses the code lenses request of the whole
// source, --symbols its outline (documentSymbol), --tokens its semantic tokens; the time of a
// change then runs to the last reply.
//
// Prints "MEDIAN_MS MAX_MS CPU_MEDIAN_MS HELD_RATIO PEAK_RATIO CODE_RATIO": the median and
// slowest wall time of N changes (default 31, after 3 not counted), the median processor time
// of one (what the figure is on a machine that others share), the resident memory the server
// holds over the source's size after the runs, its peak resident memory over the source's
// size, and of that the pages of the program's files (its code, mapped in as it first runs)
// over the source's size. The memory figures count from the server's start: the source and
// the messages it is sent, alive throughout, are not part of them, nor the pages of the
// harness's own code (its clocks and its client, run once before the start). The code's
// pages are the same for any source; at 64 KB they are a good part of the peak.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "ddltool/framing.h"
#include "ddltool/server.h"
#include "io/console.h"

namespace {

using Json = nlohmann::json;

// A line of /proc/self/status in KB: VmRSS (resident now) or VmHWM (the peak).
long status_kb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, name.size() + 1, name + ":") == 0)
      return std::atol(line.c_str() + name.size() + 1);
  return 0;
}

// Hands freed memory back to the system and sets the peak to what is resident now, so that
// the peak read after is the server's: no page the program freed before counts again.
void start_measuring() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  std::ofstream("/proc/self/clear_refs") << "5";
}

double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string message(const Json& json) {
  return ddltool::lsp::frame(json.dump());
}

// The client's end: what the server sends is read and dropped, and the publishDiagnostics
// notifications and the error replies in it are counted. A name may be cut between two
// writes: the last bytes of each write are kept, too few to hold the longer name whole, and
// looked at with the next write's first.
struct Client {
  static constexpr std::string_view kName = "textDocument/publishDiagnostics";
  static constexpr std::string_view kError = R"("error":{"code":)";
  static_assert(kError.size() <= kName.size());
  char tail[2 * kName.size()] = {};
  std::size_t tail_size = 0;
  long published = 0;
  long errors = 0;
};

// memmem rather than find: find compares at every quote of a large reply, and the client's
// time would be counted as the server's.
long occurrences(std::string_view text, std::string_view name) {
  long count = 0;
  const char* end = text.data() + text.size();
  for (const char* at = text.data();
       (at = static_cast<const char*>(
            memmem(at, static_cast<std::size_t>(end - at), name.data(), name.size())));
       ++at)
    ++count;
  return count;
}

ssize_t client_reads(void* cookie, const char* bytes, std::size_t size) {
  auto& client = *static_cast<Client*>(cookie);
  constexpr std::size_t keep = Client::kName.size() - 1;
  const std::string_view written(bytes, size);
  // Across the cut: the kept bytes and the first of this write, less what lies in either
  // alone (counted with its own write).
  const std::size_t head = std::min(keep, size);
  const std::string_view kept(client.tail, client.tail_size);
  std::memcpy(client.tail + client.tail_size, bytes, head);
  const std::string_view across(client.tail, client.tail_size + head);
  for (auto [name, count] :
       {std::pair{Client::kName, &client.published}, std::pair{Client::kError, &client.errors}})
    *count += occurrences(across, name) - occurrences(across.substr(kept.size()), name) -
              occurrences(kept, name) + occurrences(written, name);
  // The new tail: the last bytes seen, this write's or the kept ones with it.
  const std::string_view seen = size >= keep ? written.substr(size - keep) : across;
  const std::size_t from = seen.size() > keep ? seen.size() - keep : 0;
  std::memmove(client.tail, seen.data() + from, seen.size() - from);
  client.tail_size = seen.size() - from;
  return static_cast<ssize_t>(size);
}

// Hands the bytes to the server as reads of at most 64 KB would.
void send(ddltool::lsp::Server& server, std::string_view bytes, io::Console& out) {
  constexpr std::size_t kRead = std::size_t{1} << 16;
  for (std::size_t at = 0; at < bytes.size(); at += kRead)
    server.receive(bytes.substr(at, kRead), out);
  out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr, "usage: lsp_latency FILE [--runs N] [--hints] [--lenses] [--symbols] [--tokens]\n");
    return 2;
  }
  int runs = 31;
  bool hints = false, lenses = false, symbols = false, tokens = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--hints") == 0) {
      hints = true;
    } else if (std::strcmp(argv[i], "--lenses") == 0) {
      lenses = true;
    } else if (std::strcmp(argv[i], "--symbols") == 0) {
      symbols = true;
    } else if (std::strcmp(argv[i], "--tokens") == 0) {
      tokens = true;
    } else {
      std::fprintf(stderr, "lsp_latency: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const std::string uri = "file:///bench.ddl";
  std::vector<std::string> changes;
  for (int i = 0; i < runs + 3; ++i) {
    Json range = i % 2 == 0 ? Json{{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 0}, {"character", 0}}}}
                            : Json{{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 0}, {"character", 1}}}};
    changes.push_back(message(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params",
          {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
           {"contentChanges", Json::array({{{"range", range}, {"text", i % 2 ? "" : " "}}})}}}}));
    const Json document = {{"uri", uri}};
    if (hints)
      changes.back() += message({{"jsonrpc", "2.0"},
                                 {"id", 1000 + 2 * i},
                                 {"method", "textDocument/inlayHint"},
                                 {"params",
                                  {{"textDocument", document},
                                   {"range",
                                    {{"start", {{"line", 0}, {"character", 0}}},
                                     {"end", {{"line", 60}, {"character", 0}}}}}}}});
    // The requests of the whole document, each with an id of its own.
    const std::pair<bool, const char*> whole[] = {{lenses, "textDocument/codeLens"},
                                                  {symbols, "textDocument/documentSymbol"},
                                                  {tokens, "textDocument/semanticTokens/full"}};
    int id = 100000 + 8 * i;
    for (const auto& [asked, method] : whole)
      if (asked)
        changes.back() += message({{"jsonrpc", "2.0"},
                                   {"id", ++id},
                                   {"method", method},
                                   {"params", {{"textDocument", document}}}});
  }
  const std::string open =
      message({{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "ddl"}, {"version", 1}, {"text", text}}}}}});
  const std::string initialize = message({{"jsonrpc", "2.0"},
                                          {"id", 1},
                                          {"method", "initialize"},
                                          {"params", {{"capabilities", Json::object()}}}});
  Client client;
  std::FILE* wire = fopencookie(&client, "w", {nullptr, client_reads, nullptr, nullptr});
  if (!wire || std::setvbuf(wire, nullptr, _IONBF, 0) != 0) {
    std::fprintf(stderr, "lsp_latency: no stream for the server's output\n");
    return 1;
  }
  // The harness's own code (its clocks, its client) runs once before the count starts: its
  // pages are not the server's.
  (void)cpu_ms();
  (void)std::chrono::steady_clock::now();
  const std::string sample = message({{"method", Client::kName}});
  if (std::fwrite(sample.data(), 1, sample.size(), wire) != sample.size() ||
      client.published != 1) {
    std::fprintf(stderr, "lsp_latency: the client does not read the server's output\n");
    return 1;
  }
  client = Client();
  start_measuring();
  const long resident_before = status_kb("VmRSS");
  const long files_before = status_kb("RssFile");
  io::Console out(wire);
  ddltool::lsp::Server server;
  send(server, initialize, out);
  send(server, open, out);
  std::vector<double> times, cpu;
  times.reserve(changes.size());
  cpu.reserve(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const double cpu_start = cpu_ms();
    auto start = std::chrono::steady_clock::now();
    const long published = client.published;
    send(server, changes[i], out);
    auto end = std::chrono::steady_clock::now();
    if (i >= 3) cpu.push_back(cpu_ms() - cpu_start);
    if (client.published != published + 1) {
      std::fprintf(stderr, "lsp_latency: a change brought no diagnostics\n");
      return 1;
    }
    if (client.errors != 0) {
      std::fprintf(stderr, "lsp_latency: a request was answered with an error\n");
      return 1;
    }
    if (i >= 3) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  const double size_kb = static_cast<double>(text.size()) / 1024;
  std::printf("%.3f %.3f %.3f %.1f %.1f %.1f\n", times[times.size() / 2], times.back(),
              cpu[cpu.size() / 2],
              static_cast<double>(status_kb("VmRSS") - resident_before) / size_kb,
              static_cast<double>(status_kb("VmHWM") - resident_before) / size_kb,
              static_cast<double>(status_kb("RssFile") - files_before) / size_kb);
  return 0;
}
