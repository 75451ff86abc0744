// The request table: every request decodes its parameters before it does anything, and
// refuses the first member it is missing, by name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ddltool/features.h"
#include "tests/ddltool/lsp_harness.h"

namespace {

using lsp_test::Client;
using lsp_test::Json;
using lsp_test::request;

const std::string kUri = "file:///requests.ddl";

// The error message of the reply to `method` with `params`, or "" for a result.
std::string refusal(const std::string& method, const Json& params) {
  Client client;
  // A source without errors, which every request answers once its params are whole.
  client.open(kUri, "struct a { int b; connect c key d; };\nstruct c { int d; };\n");
  std::vector<Json> replies = client.send(request(3, method, params));
  EXPECT_EQ(replies.size(), 1u);
  if (replies.empty() || !replies[0].contains("error")) return "";
  EXPECT_EQ(replies[0]["error"]["code"], -32602) << replies[0].dump();
  return replies[0]["error"]["message"];
}

TEST(LspRequests, EachRefusesTheFirstMemberItLacks) {
  const Json document = {{"textDocument", {{"uri", kUri}}}};
  Json positioned = document;
  positioned["position"] = {{"line", 0}, {"character", 8}};
  struct Case {
    Json partial;              // params lacking the next member the request reads
    std::string missing_next;  // the reply's message; "" where nothing else is needed
  };
  // Every request with nothing at all lacks its document (or its query, or a lens its data),
  // then what follows.
  const std::map<std::string, Case> cases = {
      {"textDocument/hover", {document, "missing position"}},
      {"textDocument/definition", {document, "missing position"}},
      {"textDocument/references", {document, "missing position"}},
      {"textDocument/prepareRename", {document, "missing position"}},
      {"textDocument/rename", {positioned, "missing newName"}},
      {"textDocument/completion", {document, "missing position"}},
      {"textDocument/documentSymbol", {document, ""}},
      {"workspace/symbol", {Json::object(), "missing query"}},
      {"textDocument/formatting", {document, ""}},
      {"textDocument/semanticTokens/full", {document, ""}},
      {"textDocument/foldingRange", {document, ""}},
      {"textDocument/codeAction", {document, "missing range"}},
      {"textDocument/inlayHint", {document, "missing range"}},
      {"textDocument/codeLens", {document, ""}},
      {"codeLens/resolve", {Json::object(), "missing data"}},  // the lens brought back
  };
  std::size_t seen = 0;
  for (const ddltool::lsp::Method& method : ddltool::lsp::feature_requests()) {
    const std::string name(method.name);
    SCOPED_TRACE(name);
    auto it = cases.find(name);
    ASSERT_NE(it, cases.end()) << "a request with no case here";
    ++seen;
    if (name != "workspace/symbol" && name != "codeLens/resolve") {
      EXPECT_EQ(refusal(name, Json::object()), "missing textDocument");
    }
    EXPECT_EQ(refusal(name, it->second.partial), it->second.missing_next);
  }
  EXPECT_EQ(seen, cases.size());
}

// A rename is refused for a malformed request before the cursor's name is looked at: a missing
// newName is InvalidParams even where nothing could be renamed.
TEST(LspRequests, RenameReadsItsParamsBeforeLookingAtTheName) {
  Json params = {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 0}, {"character", 6}}}};
  EXPECT_EQ(refusal("textDocument/rename", params), "missing newName");
}

}  // namespace
