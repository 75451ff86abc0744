// The two ways into an analysis agree: analyze_in_place on a buffer that does not end with the
// end marker (or holds one before its end) copies it as analyze does, and gives what analyze
// gives; on a marked buffer it reads the buffer itself. An analysis made into an earlier one
// is the analysis a fresh one would be, in the earlier one's room.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ddl/analysis.h"
#include "tests/ddl/printed_lines.h"

namespace {

using ddl_test::printed;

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

// Everything a reader of the analysis sees, in a few lines.
std::vector<std::string> model(const ddl::Analysis& a) {
  std::vector<std::string> out = printed(a);
  out.push_back("prefix " + a.prefix + " tokens " + std::to_string(a.tokens.size()) + " errors " +
                std::to_string(a.error_count) + (a.chains_built ? " chains " : " no chains ") +
                std::to_string(a.owners.size()) + "/" + std::to_string(a.members.size()));
  for (const ddl::Record& r : a.records) {
    std::string line = "struct " + std::string(r.name) + " #" + std::to_string(r.number) +
                       " size " + std::to_string(r.size) + " found " +
                       std::to_string(a.find_record(r.name));
    for (const ddl::Field& f : a.fields_of(r))
      line += " " + std::string(f.name) + "@" + std::to_string(f.offset);
    for (const ddl::Connection& c : a.connections_of(r))
      line += " connect " + std::string(c.member_name) + "=" + std::to_string(c.member) + "/" +
              std::to_string(c.key_field);
    out.push_back(line);
  }
  for (std::uint32_t index : a.name_order)
    out.push_back("order " + std::to_string(index));
  return out;
}

TEST(AnalysisEntryPoints, IntoAnEarlierAnalysisGivesWhatAFreshOneGives) {
  const std::string marker(1, ddl::END_MARKER);
  std::string large = "prefix big;\n";
  for (int i = 0; i < 300; ++i)
    large += "struct r" + std::to_string(i) + " { key int id; char name[8]; connect r" +
             std::to_string(i + 1) + " key id; };\n";
  large += "struct r300 { key int id; };\n";
  const std::string sources[] = {
      large + marker,  // sound: chains built
      "prefix p; struct b { int x; connect a; }; struct a { long y; };" + marker,  // smaller
      "struct a { int x; }; struct a { int y; }; struct c { bad; };" + marker,     // read twice
      "struct a { int x; connect nowhere key k; };",  // no marker: copied
      marker,                                         // empty
      "prefix q; struct z { int x; }" + marker,       // cut short
  };
  ddl::Analysis reused;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 60));
    ddl::analyze_in_place(source, reused);
    const ddl::Analysis fresh = ddl::analyze_in_place(source);
    EXPECT_EQ(model(reused), model(fresh));
    EXPECT_EQ(reused.source, fresh.source);
    EXPECT_EQ(reused.own_copy.empty(), fresh.own_copy.empty());
  }
  // A smaller source is read into the room of the larger one: the token list stays where it is.
  ddl::analyze_in_place(sources[0], reused);
  const ddl::Lexeme* block = reused.tokens.begin();
  ddl::analyze_in_place(sources[1], reused);
  EXPECT_EQ(reused.tokens.begin(), block);
  EXPECT_TRUE(reused.chains_built);
}

}  // namespace
