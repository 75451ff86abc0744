// The features on the sources the shop schema of features_test.cpp does not hold: constants
// and connections in the semantic tokens, a comment over several lines folded, completion
// after a type's first word and inside a word being typed, a record without fields, and the
// requests the server refuses with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddl/analysis.h"
#include "ddltool/format.h"
#include "tests/ddltool/lsp_harness.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

using lsp_test::Client;
using lsp_test::Json;
using lsp_test::matches;
using lsp_test::request;

const std::string kUri = "file:///edges.ddl";

// Opens `text` in a new client and sends one request with the document and `params`; returns
// the one reply.
Json ask(const std::string& text, const std::string& method, Json params = Json::object()) {
  Client client(Json::array({"utf-8"}));
  client.open(kUri, text);
  params["textDocument"] = {{"uri", kUri}};
  std::vector<Json> replies = client.send(request(5, method, params));
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Json() : replies[0];
}

Json at(int line, int character) {
  return {{"position", {{"line", line}, {"character", character}}}};
}

// The labels of the completion items offered at `line` and `character` of `text`, in the
// reply's order.
std::vector<std::string> completion_labels(const std::string& text, int line, int character) {
  Json reply = ask(text, "textDocument/completion", at(line, character));
  if (!reply.contains("result") || !reply["result"].contains("items"))
    ADD_FAILURE() << reply.dump();
  std::vector<std::string> labels;
  for (const Json& item : reply["result"]["items"])
    labels.push_back(item["label"]);
  return labels;
}

// Completion at a place in a text, and the labels it offers there.
struct CompletionCase {
  const char* what;
  std::string text;
  int line, character;
  std::vector<std::string> labels;
};

void expect_completions(const std::vector<CompletionCase>& cases) {
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(completion_labels(c.text, c.line, c.character), c.labels);
  }
}

TEST(LspFeatureEdges, SemanticTokensOfConstantsAndConnections) {
  Json reply = ask("struct a { char n[12]; connect b key k; };\nstruct b { int k; };\n",
                   "textDocument/semanticTokens/full");
  std::vector<int> data = reply["result"]["data"];
  const std::vector<int> expected = {
      0, 0, 6, 0, 0,  // struct
      0, 7, 1, 2, 0,  // a: struct
      0, 4, 4, 1, 0,  // char: type
      0, 5, 1, 3, 0,  // n: property
      0, 2, 2, 4, 0,  // 12: number
      0, 5, 7, 0, 0,  // connect
      0, 8, 1, 2, 0,  // b, the member: struct
      0, 2, 3, 0, 0,  // key
      0, 4, 1, 3, 0,  // k, the member's field: property
      1, 0, 6, 0, 0,  // struct
      0, 7, 1, 2, 0,  // b
      0, 4, 3, 1, 0,  // int
      0, 4, 1, 3, 0,  // k
  };
  EXPECT_EQ(data, expected);
}

TEST(LspFeatureEdges, CommentOverSeveralLinesFolds) {
  Json reply = ask("/* one\n   two */\nstruct a\n{ int b; };\n", "textDocument/foldingRange");
  EXPECT_TRUE(matches(reply["result"],
                      Json::array({{{"startLine", 2}, {"endLine", 3}},
                                   {{"startLine", 0}, {"endLine", 1}, {"kind", "comment"}}})))
      << reply.dump();
}

TEST(LspFeatureEdges, CompletionAfterATypesFirstWordAndInsideAWord) {
  const std::vector<std::string> body = {"connect", "key",  "unsigned", "char",  "int",
                                         "short",   "long", "float",    "double"};
  expect_completions({
      {"after key: the types",
       "struct a {\n    key ",
       1,
       8,
       {"unsigned", "char", "int", "short", "long", "float", "double"}},
      {"after unsigned: the types it can qualify",
       "struct a {\n    unsigned ",
       1,
       13,
       {"char", "int", "short", "long"}},
      {"inside a word being typed: what may stand where it starts", "struct a {\n    lo", 1, 6,
       body},
  });
}

// Completion after "connect" in statements being typed: every record the text declares, also
// after the unfinished statement, but not the owner (error 114) nor a record it already
// connects to (error 112); after "connect b key", b's fields even where b comes later.
TEST(LspFeatureEdges, CompletionInUnfinishedStatements) {
  const std::string later =
      "\nstruct b\n    {\n    key int k;\n    char n[4];\n    };\n"
      "struct c\n    {\n    long l;\n    };\n";
  expect_completions({
      {"in an empty body", "struct a\n    {\n    connect " + later, 2, 12, {"b", "c"}},
      {"at the end of a body, no brace",
       "struct a\n    {\n    int x;\n    connect " + later,
       3,
       12,
       {"b", "c"}},
      {"after a broken statement", "struct a { int ; char [ connect " + later, 0, 32, {"b", "c"}},
      {"not a record already connected", "struct a { connect c; connect " + later, 0, 30, {"b"}},
      {"the connection being edited does not count",
       "struct a { connect c; };" + later,
       0,
       19,
       {"b", "c"}},
      {"the member's fields, declared further down",
       "struct a { connect b key " + later,
       0,
       25,
       {"k", "n"}},
      {"a word being typed after connect", "struct a { connect c" + later, 0, 20, {"b", "c"}},
  });
}

// Checked from outside: in every record of the bundled example, "connect " typed as the body's
// first and last statement, unfinished, offers exactly the records the owner may still connect.
TEST(LspFeatureEdges, CompletionAfterConnectInEveryRecordOfTheExample) {
  const std::string library = testing_support::library_source();
  ddl::Analysis a = ddl::analyze(library);
  ASSERT_EQ(a.error_count, 0);
  int asked = 0;
  for (const ddl::Record& r : a.records) {
    std::vector<std::string> expected;
    for (const ddl::Record& other : a.records) {
      bool connected = false;
      for (const ddl::Connection& c : a.connections)
        connected = connected || (a.records[c.owner].name == r.name && c.member_name == other.name);
      if (other.name != r.name && !connected) expected.emplace_back(other.name);
    }
    std::sort(expected.begin(), expected.end());
    const std::uint32_t open = static_cast<std::uint32_t>(library.find('{', r.name_span.end)) + 1;
    const std::uint32_t close = static_cast<std::uint32_t>(library.find('}', open));
    for (std::uint32_t at_offset : {open, close}) {
      std::string text = library;
      text.insert(at_offset, "connect ");
      const std::uint32_t cursor = at_offset + 8;
      int line = 0, character = 0;
      for (std::uint32_t i = 0; i < cursor; ++i) {
        if (text[i] == '\n') {
          ++line;
          character = 0;
        } else {
          ++character;
        }
      }
      std::vector<std::string> labels = completion_labels(text, line, character);
      std::sort(labels.begin(), labels.end());
      EXPECT_EQ(labels, expected) << r.name << " at offset " << at_offset;
      ++asked;
    }
  }
  EXPECT_EQ(asked, 24);
}

// A rename in a text laid out as fmt lays it out leaves it so: the trailing comments lined up
// with the renamed name move with it, and the edits give only the lines that change.
TEST(LspFeatureEdges, RenameKeepsTheLayout) {
  const std::string text =
      "prefix p;\n\nstruct a\n    {\n    key int id;    /* k */\n    char name[30]; /* n */\n"
      "    long stamp;\n    connect b key x; /* to b */\n    };\n\nstruct b\n    {\n"
      "    int x; /* x */\n    };\n";
  const struct {
    const char* what;
    int line, character;
    std::string new_name;
    std::size_t edits;
  } cases[] = {
      {"a longer name moves the comments of its run", 5, 9, "full_name", 2},
      {"a shorter one too", 5, 9, "nm", 2},
      {"a record renamed where it is connected and declared", 10, 7, "bb", 2},
      {"a name of the same length changes its lines only", 5, 9, "word", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json params = at(c.line, c.character);
    params["newName"] = c.new_name;
    Json reply = ask(text, "textDocument/rename", params);
    const Json& edits = reply["result"]["changes"][kUri];
    ASSERT_TRUE(edits.is_array()) << reply.dump();
    EXPECT_EQ(edits.size(), c.edits) << reply.dump();
    // Applied from the last to the first, the edits give the renamed text in the layout.
    std::vector<std::pair<std::size_t, const Json*>> ordered;
    auto offset = [&text](const Json& position) {
      std::size_t at = 0;
      for (int line = position["line"]; line > 0; --line)
        at = text.find('\n', at) + 1;
      return at + static_cast<std::size_t>(position["character"]);
    };
    for (const Json& edit : edits)
      ordered.push_back({offset(edit["range"]["start"]), &edit});
    std::sort(ordered.rbegin(), ordered.rend());
    std::string result = text;
    for (const auto& [begin, edit] : ordered)
      result.replace(begin, offset((*edit)["range"]["end"]) - begin, (*edit)["newText"]);
    EXPECT_EQ(ddltool::format_source(ddl::analyze(result), result), result) << result;
    EXPECT_NE(result.find(c.new_name), std::string::npos);
  }
}

// The hover's text for a client that puts plain text first: aligned, without markup.
Json hover_text(const std::string& text, int line, int character, Json formats) {
  Client client(Json::array({"utf-8"}), {}, {{"hover", {{"contentFormat", formats}}}});
  client.open(kUri, text);
  Json params = at(line, character);
  params["textDocument"] = {{"uri", kUri}};
  std::vector<Json> replies = client.send(request(5, "textDocument/hover", params));
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Json() : replies[0]["result"]["contents"];
}

TEST(LspFeatureEdges, HoverFollowsTheClientsFormat) {
  const std::string text =
      "struct _a_b_ { char x|y; int `q; connect one; };\nstruct one { char c; };\n";
  const struct {
    const char* what;
    int line, character;
    Json formats;
    std::string kind, value;
  } cases[] = {
      {"plain text first: aligned columns, no markup", 0, 8, Json::array({"plaintext", "markdown"}),
       "plaintext",
       "struct _a_b_: 3 bytes, record number 0\n\noffset  size  field\n     0     1  char x|y\n"
       "     1     2  int `q\n\nowners: none\n\nmembers: one"},
      {"Markdown first: names escaped, a backtick inside a longer code span, pipes escaped in "
       "the table",
       0, 8, Json::array({"markdown", "plaintext"}), "markdown",
       "**struct \\_a\\_b\\_**: 3 bytes, record number 0\n\n| offset | size | field |\n"
       "|---:|---:|---|\n| 0 | 1 | `char x\\|y` |\n| 1 | 2 | ``int `q`` |\n\nowners: none\n\n"
       "members: one"},
      {"no format listed: Markdown", 1, 8, nullptr, "markdown",
       "**struct one**: 1 byte, record number 1\n\n| offset | size | field |\n|---:|---:|---|\n"
       "| 0 | 1 | `char c` |\n\nowners: \\_a\\_b\\_\n\nmembers: none"},
      {"one byte, singular", 1, 19, Json::array({"plaintext"}), "plaintext",
       "char c in struct one\n\noffset 0, size 1 byte, dimension 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json contents =
        hover_text(text, c.line, c.character, c.formats.is_null() ? Json::array() : c.formats);
    EXPECT_EQ(contents["kind"], c.kind);
    EXPECT_EQ(contents["value"], c.value);
  }
}

// The README's hover sample is what the server prints for its schema to a plain-text client.
TEST(LspFeatureEdges, TheReadmesHoverSample) {
  const std::string readme = testing_support::read_file(std::string(SOURCE_ROOT) + "/README.md");
  const std::size_t schema_at = readme.find("```\nprefix shop;\n\n/* Someone who orders. */");
  ASSERT_NE(schema_at, std::string::npos);
  const std::string schema =
      readme.substr(schema_at + 4, readme.find("```", schema_at + 4) - schema_at - 4);
  const std::size_t sample_at = readme.find("```\n", readme.find("Hover over `customer`"));
  ASSERT_NE(sample_at, std::string::npos);
  const std::string sample =
      readme.substr(sample_at + 4, readme.find("\n```", sample_at + 4) - sample_at - 4);
  Json contents = hover_text(schema, 3, 8, Json::array({"plaintext"}));
  EXPECT_EQ(contents["value"], sample);
}

TEST(LspFeatureEdges, HoverOnARecordWithoutFields) {
  Json reply = ask("struct e { };\n", "textDocument/hover", at(0, 7));
  std::string text = reply["result"]["contents"]["value"];
  for (const char* part : {"**struct e**: 0 bytes", "no fields", "owners: none", "members: none"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
}

TEST(LspFeatureEdges, RefusalsCarryTheirReason) {
  struct Case {
    const char* what;
    std::string text;
    std::string method;
    Json params;
    int code;
    std::string reason;  // part of the error message
  };
  const std::string kRecord = "struct a { int b; };\n";
  const Case cases[] = {
      {"rename to a number", kRecord, "textDocument/rename",
       Json{{"position", {{"line", 0}, {"character", 7}}}, {"newName", "123"}}, -32803,
       "\"123\" is a number, not a name"},
      {"prepare rename on a member that names no record", "struct a { connect ghost; };\n",
       "textDocument/prepareRename", at(0, 20), -32803, "\"ghost\" names nothing that exists"},
      {"references with includeDeclaration that is no boolean", kRecord, "textDocument/references",
       Json{{"position", {{"line", 0}, {"character", 7}}},
            {"context", {{"includeDeclaration", "yes"}}}},
       -32602, "boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json reply = ask(c.text, c.method, c.params);
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], c.code);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.reason), std::string::npos)
        << reply.dump();
  }
}

}  // namespace
