// DBDTOOL dot: one box per record with its fields, key fields marked, one arrow from owner to
// member per connection, labelled with the key field; renders where Graphviz is installed.
#include <unistd.h>

#include <regex>

#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;
using tool_test::run_on;

std::vector<std::string> matching(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  for (const std::string& line : tool_test::lines_of(text))
    if (std::regex_search(line, std::regex(pattern))) found.push_back(line);
  return found;
}

TEST(Dot, WorkedExampleHasABoxPerRecordAndAnArrowPerConnection) {
  TempDir dir;
  auto out = run_on(dir, "dot", tool_test::worked_example());
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(out.text.rfind("digraph schema {\n", 0), 0u) << out.text;
  EXPECT_EQ(out.text.substr(out.text.size() - 2), "}\n");
  EXPECT_NE(out.text.find("database acct"), std::string::npos);

  auto nodes = matching(out.text, R"(^  r\d+ \[label=<<TABLE)");
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_NE(nodes[0].find("<B>account</B> (22 bytes)"), std::string::npos) << nodes[0];
  EXPECT_NE(nodes[0].find("<U>key char holder[20]</U>"), std::string::npos) << nodes[0];
  EXPECT_NE(nodes[0].find(">int branch<"), std::string::npos) << nodes[0];
  EXPECT_NE(nodes[1].find("<B>bill</B> (4 bytes)"), std::string::npos) << nodes[1];
  EXPECT_NE(nodes[2].find(">long amount<"), std::string::npos) << nodes[2];
  EXPECT_NE(nodes[2].find("<U>key long charge_no</U>"), std::string::npos) << nodes[2];

  // Owner to member, in connection order; only the keyed one is labelled.
  EXPECT_EQ(matching(out.text, "->"),
            (std::vector<std::string>{"  r0 -> r2 [label=<key charge_no>];", "  r0 -> r1;",
                                      "  r1 -> r2;"}));
}

TEST(Dot, RecordWithoutFieldsAndMarkupInNamesStayWellFormed) {
  std::string image =
      tool_test::compile("prefix p; struct a { int x; connect b; }; struct b { };\n");
  ASSERT_FALSE(image.empty());
  // Rename field x to "<&>" in place: names may hold such bytes.
  const std::size_t name_at = 128 + 2 * 46 + 4 + 8 + 5;
  image.replace(name_at, 3, "<&>");
  TempDir dir;
  auto out = run_on(dir, "dot", image);
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_NE(out.text.find(">int &lt;&amp;&gt;<"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("<B>b</B> (0 bytes)</TD></TR><TR><TD><I>no fields</I>"),
            std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("r0 -> r1;"), std::string::npos);
}

// Label text: markup as entities, other bytes that are not printable as \xNN.
TEST(Dot, LabelTextEscapesMarkupAndUnprintableBytes) {
  EXPECT_EQ(dbdtool::label_text("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(dbdtool::label_text(std::string("x\x01\x7f\xe9", 4)), "x\\x01\\x7f\\xe9");
  EXPECT_EQ(dbdtool::label_text("plain_name*2"), "plain_name*2");
}

TEST(Dot, RendersWithGraphvizWhereInstalled) {
  if (access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "Graphviz (dot) is not installed";
  TempDir dir;
  auto out = run_on(dir, "dot", tool_test::library_example());
  ASSERT_EQ(out.status, 0) << out.text;
  dir.write("library.dot", out.text);
  auto rendered = testing_support::run_program(
      "/usr/bin/dot", {"-Tsvg", "-o", dir.file("library.svg"), dir.file("library.dot")});
  ASSERT_EQ(rendered.status, 0) << rendered.stdout_text;
  std::string svg = dir.read("library.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("opening_hours[7]"), std::string::npos);
  EXPECT_NE(svg.find("key shelf_mark"), std::string::npos);
}

}  // namespace
