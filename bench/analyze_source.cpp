// Runs the front-end library once over a source, as the compiler does (the loaded bytes
// followed by the end marker, analysed in place), and prints what it found: for profiling
// the front end's phases apart from the rest of a compile (bench/run --phases).
//
//   analyze_source SOURCE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ddl/analysis.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: analyze_source SOURCE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "analyze_source: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string marked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  marked += ddl::END_MARKER;
  const ddl::Analysis analysis = ddl::analyze_in_place(marked);
  std::printf("%zu tokens, %zu records, %zu fields, %zu connections, %zu diagnostics\n",
              analysis.tokens.size(), analysis.records.size(), analysis.fields.size(),
              analysis.connections.size(), analysis.diagnostics.size());
  return analysis.diagnostics.empty() ? 0 : 1;
}
