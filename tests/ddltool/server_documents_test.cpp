// What the server does when the editor's text does not fit or does not add up: a document
// over the size limit is refused with a message and never analysed, one that grows past it is
// let go (its diagnostics cleared), a change to a document not open is ignored, and a change
// with a backwards range leaves the text as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddltool/documents.h"
#include "tests/ddltool/lsp_harness.h"

namespace {

using lsp_test::Client;
using lsp_test::Json;
using lsp_test::matches;
using lsp_test::notification;
using lsp_test::request;

const std::string kUri = "file:///a.ddl";
const std::string kSmall = "struct a { int b; };\n";  // 21 bytes

Json position(int line, int character) {
  return {{"line", line}, {"character", character}};
}

Json hover_at(int line, int character) {
  return request(9, "textDocument/hover",
                 {{"textDocument", {{"uri", kUri}}}, {"position", position(line, character)}});
}

Json change(int version, Json start, Json end, const std::string& text,
            const std::string& uri = kUri) {
  return notification(
      "textDocument/didChange",
      {{"textDocument", {{"uri", uri}, {"version", version}}},
       {"contentChanges",
        Json::array({{{"range", {{"start", start}, {"end", end}}}, {"text", text}}})}});
}

// The server's replies to a hover: an error code, or the hover's text.
std::string hover_outcome(Client& client) {
  std::vector<Json> replies = client.send(hover_at(0, 7));
  if (replies.size() != 1) return "replies: " + std::to_string(replies.size());
  if (replies[0].contains("error")) return "error " + replies[0]["error"]["code"].dump();
  return replies[0]["result"]["contents"]["value"];
}

TEST(LspDocuments, OverTheLimitIsRefusedOrLetGo) {
  ddltool::lsp::Limits limits{1 << 16, 64, 1 << 10};

  // Opened too large: one error message, no diagnostics, and requests on it are refused.
  {
    Client client(Json::array({"utf-8"}), limits);
    std::vector<Json> sent = client.open(kUri, kSmall + std::string(50, ' '));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], {{"method", "window/showMessage"}, {"params", {{"type", 1}}}}))
        << sent[0].dump();
    EXPECT_NE(sent[0]["params"]["message"].get<std::string>().find("larger than 64 bytes"),
              std::string::npos);
    EXPECT_EQ(hover_outcome(client), "error -32602");
  }

  // Grown too large by a change: its diagnostics are cleared, a message says why, and the
  // document is no longer open.
  {
    Client client(Json::array({"utf-8"}), limits);
    std::vector<Json> opened = client.open(kUri, "struct a { int b; }\n");  // no ';' at the end
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened[0]["params"]["diagnostics"].empty()) << opened[0].dump();
    std::vector<Json> sent =
        client.send(change(2, position(1, 0), position(1, 0), std::string(45, ' ')));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(matches(sent[0], {{"method", "textDocument/publishDiagnostics"},
                                  {"params", {{"uri", kUri}, {"diagnostics", Json::array()}}}}))
        << sent[0].dump();
    EXPECT_TRUE(matches(sent[1], {{"method", "window/showMessage"}, {"params", {{"type", 1}}}}))
        << sent[1].dump();
    EXPECT_NE(sent[1]["params"]["message"].get<std::string>().find("grew beyond 64 bytes"),
              std::string::npos);
    EXPECT_EQ(hover_outcome(client), "error -32602");
  }
}

TEST(LspDocuments, ChangesThatDoNotApplyLeaveTheTextAsItWas) {
  Client client(Json::array({"utf-8"}));
  client.open(kUri, kSmall);
  // Not open: nothing is sent, and the open document is untouched.
  EXPECT_TRUE(
      client.send(change(2, position(0, 0), position(0, 0), "x", "file:///other.ddl")).empty());
  // A range that ends before it starts: refused without a reply (it is a notification).
  EXPECT_TRUE(client.send(change(3, position(0, 9), position(0, 7), "zz")).empty());
  std::string hover = hover_outcome(client);
  EXPECT_NE(hover.find("**struct a**: 2 bytes"), std::string::npos) << hover;
}

// Several changes at once are applied to a copy: one that grows the text past the limit
// leaves it as it was, even when a later one would shrink it again.
TEST(DocumentStore, SeveralChangesOnePastTheLimit) {
  using ddltool::lsp::Change;
  using ddltool::lsp::DocumentStore;
  using ddltool::lsp::Encoding;
  DocumentStore store(30, 100);
  ASSERT_EQ(store.open("u", kSmall, 1), DocumentStore::Result::ok);
  Change grow{false, {0, 0}, {0, 0}, std::string(10, '/')};
  Change shrink{false, {0, 0}, {0, 10}, ""};
  EXPECT_EQ(store.change("u", 2, {grow, shrink}, Encoding::utf8), DocumentStore::Result::too_large);
  EXPECT_EQ(store.find("u")->text(), kSmall);
  EXPECT_EQ(store.find("u")->version, 1);
  Change fits{false, {0, 0}, {0, 0}, std::string(9, ' ')};
  EXPECT_EQ(store.change("u", 3, {fits, shrink}, Encoding::utf8), DocumentStore::Result::ok);
  EXPECT_EQ(store.find("u")->text(), kSmall.substr(1));
}

}  // namespace
