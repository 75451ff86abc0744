// The features on the sources the shop schema of features_test.cpp does not hold: constants
// and connections in the semantic tokens, a comment over several lines folded, completion
// after a type's first word and inside a word being typed, a record without fields, and the
// requests the server refuses with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ddltool/lsp_harness.h"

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
  struct Case {
    const char* what;
    std::string text;
    int line, character;
    std::vector<std::string> labels;
  };
  const std::vector<std::string> body = {"key",   "connect", "unsigned", "char",  "int",
                                         "short", "long",    "float",    "double"};
  const Case cases[] = {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json reply = ask(c.text, "textDocument/completion", at(c.line, c.character));
    std::vector<std::string> labels;
    for (const Json& item : reply["result"]["items"])
      labels.push_back(item["label"]);
    EXPECT_EQ(labels, c.labels) << reply.dump();
  }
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
