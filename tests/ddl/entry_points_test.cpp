// The two ways into an analysis agree: analyze_in_place on a buffer that does not end with the
// end marker (or holds one before its end) copies it as analyze does, and gives what analyze
// gives; on a marked buffer it reads the buffer itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddl/analysis.h"

namespace {

std::vector<std::string> printed(const ddl::Analysis& a) {
  std::vector<std::string> lines;
  for (const ddl::Diagnostic& d : a.diagnostics)
    lines.push_back(ddl::printed_line(d));
  return lines;
}

TEST(AnalysisEntryPoints, InPlaceCopiesABufferWithoutTheEndMarker) {
  const std::string marker(1, ddl::END_MARKER);
  struct Case {
    const char* what;
    std::string buffer;
    bool read_in_place;
  };
  const Case cases[] = {
      {"no marker", "struct a { int b; connect c; };", false},
      {"a marker inside", "struct a { int b; connect c; };" + marker + "junk", false},
      {"empty", "", false},
      {"the marker at the end", "struct a { int b; connect c; };" + marker, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ddl::Analysis in_place = ddl::analyze_in_place(c.buffer);
    const ddl::Analysis copied = ddl::analyze(c.buffer);
    EXPECT_EQ(in_place.source, copied.source);
    EXPECT_EQ(printed(in_place), printed(copied));
    EXPECT_EQ(in_place.tokens.size(), copied.tokens.size());
    EXPECT_EQ(in_place.records.size(), copied.records.size());
    EXPECT_EQ(in_place.source.data() == c.buffer.data(), c.read_in_place);
    EXPECT_EQ(in_place.own_copy.empty(), c.read_in_place);
  }
}

}  // namespace
