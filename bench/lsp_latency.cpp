// The language server's answer to typing: opens a source in the server, in process, then
// sends changes of one byte (a blank put in front of the first line and taken away again)
// and times each from the didChange to the publishDiagnostics it brings back.
//
//   lsp_latency FILE [--runs N]
//
// Prints "MEDIAN_MS MAX_MS CPU_MEDIAN_MS HELD_RATIO PEAK_RATIO": the median and slowest wall
// time of N changes (default 31, after 3 not counted), the median processor time of one
// (what the figure is on a machine that others share), the resident memory the open source
// holds over its size (measured after the runs), and the peak resident growth over its size.
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ddltool/framing.h"
#include "ddltool/server.h"

namespace {

using Json = nlohmann::json;

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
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
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string uri = "file:///bench.ddl";
  std::vector<std::string> changes;
  for (int i = 0; i < runs + 3; ++i) {
    Json range = i % 2 == 0 ? Json{{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 0}, {"character", 0}}}}
                            : Json{{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 0}, {"character", 1}}}};
    changes.push_back(message({{"jsonrpc", "2.0"},
                               {"method", "textDocument/didChange"},
                               {"params",
                                {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
                                 {"contentChanges",
                                  Json::array({{{"range", range}, {"text", i % 2 ? "" : " "}}})}}}}));
  }
  std::string open = message({{"jsonrpc", "2.0"},
                              {"method", "textDocument/didOpen"},
                              {"params",
                               {{"textDocument",
                                 {{"uri", uri}, {"languageId", "ddl"}, {"version", 1}, {"text", text}}}}}});
  const long resident_before = resident_kb(), peak_before = peak_kb();
  ddltool::lsp::Server server;
  (void)server.receive(message({{"jsonrpc", "2.0"},
                                {"id", 1},
                                {"method", "initialize"},
                                {"params", {{"capabilities", Json::object()}}}}));
  (void)server.receive(open);
  open = std::string();
  std::vector<double> times, cpu;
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
  std::printf("%.3f %.3f %.3f %.1f %.1f\n", times[times.size() / 2], times.back(),
              cpu[cpu.size() / 2],
              static_cast<double>(resident_kb() - resident_before) / size_kb,
              static_cast<double>(peak_kb() - peak_before) / size_kb);
  return 0;
}
