// The language server's answer to typing: opens a source in the server, in process, then
// sends changes of one byte (a blank put in front of the first line and taken away again)
// and times each from the didChange to the publishDiagnostics it brings back.
//
//   lsp_latency FILE [--runs N]
//
// Prints "MEDIAN_MS MAX_MS CPU_MEDIAN_MS HELD_RATIO PEAK_RATIO CODE_RATIO": the median and
// slowest wall time of N changes (default 31, after 3 not counted), the median processor time
// of one (what the figure is on a machine that others share), the resident memory the server
// holds over the source's size after the runs, its peak resident memory over the source's
// size, and of that the pages of the program's files (its code, mapped in as it first runs)
// over the source's size. The memory figures count from the server's start: the source and
// the messages it is sent, alive throughout, are not part of them. The code's pages are the
// same for any source; at 64 KB they are a good part of the peak.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ddltool/framing.h"
#include "ddltool/server.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lsp_latency FILE [--runs N]\n");
    return 2;
  }
  int runs = 31;
  if (argc >= 4 && std::strcmp(argv[2], "--runs") == 0) runs = std::atoi(argv[3]);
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
  }
  const std::string open =
      message({{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "ddl"}, {"version", 1}, {"text", text}}}}}});
  start_measuring();
  const long resident_before = status_kb("VmRSS");
  const long files_before = status_kb("RssFile");
  ddltool::lsp::Server server;
  (void)server.receive(message({{"jsonrpc", "2.0"},
                                {"id", 1},
                                {"method", "initialize"},
                                {"params", {{"capabilities", Json::object()}}}}));
  (void)server.receive(open);
  std::vector<double> times, cpu;
  times.reserve(changes.size());
  cpu.reserve(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const double cpu_start = cpu_ms();
    auto start = std::chrono::steady_clock::now();
    std::string reply = server.receive(changes[i]);
    auto end = std::chrono::steady_clock::now();
    if (i >= 3) cpu.push_back(cpu_ms() - cpu_start);
    if (reply.find("textDocument/publishDiagnostics") == std::string::npos) {
      std::fprintf(stderr, "lsp_latency: a change brought no diagnostics\n");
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
