// What the server does when the editor's text does not fit or does not add up: a document
// over the size limit is refused with a message and never analysed, one that grows past it is
// let go (its diagnostics cleared), a change to a document not open is ignored, and a change
// that does not fit the text leaves the document out of step until it is sent whole. Large texts,
// opened or sent whole, arrive as they were written, and a document that shrinks far lets go of its
// analysis's room.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddltool/documents.h"
#include "ddltool/features.h"
#include "io/console.h"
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

TEST(LspDocuments, AChangeToADocumentNotOpenIsIgnored) {
  Client client(Json::array({"utf-8"}));
  client.open(kUri, kSmall);
  // Not open: nothing is sent, and the open document is untouched.
  EXPECT_TRUE(
      client.send(change(2, position(0, 0), position(0, 0), "x", "file:///other.ddl")).empty());
  std::string hover = hover_outcome(client);
  EXPECT_NE(hover.find("**struct a**: 2 bytes"), std::string::npos) << hover;
}

// The diagnostics a client is sent for the text, as a fresh server sends them.
Json diagnostics_of_fresh_open(const std::string& text) {
  Client fresh(Json::array({"utf-16"}));
  std::vector<Json> sent = fresh.open(kUri, text, 2);
  EXPECT_EQ(sent.size(), 1u);
  return sent.empty() ? Json() : sent[0];
}

// A change the server cannot apply leaves its text other than the editor's: the client is told
// once, naming the document, the diagnostics published go, and until the document is sent
// whole or opened again nothing is published for it and requests on it are answered "content
// modified"; a workspace query leaves it out.
TEST(LspDocuments, ARejectedChangeLeavesTheDocumentOutOfStep) {
  struct Case {
    const char* what;
    Json start, end;
  };
  const Case cases[] = {
      {"a range that ends before it starts", position(0, 9), position(0, 7)},
      {"a range past the text's last line", position(5, 0), position(5, 0)},
  };
  const Json symbols =
      request(10, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}});
  const Json query = request(11, "workspace/symbol", {{"query", "a"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(Json::array({"utf-8"}));
    std::vector<Json> opened = client.open(kUri, "struct a { int b; }\n");  // no ';' at the end
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_FALSE(opened[0]["params"]["diagnostics"].empty());

    std::vector<Json> sent = client.send(change(2, c.start, c.end, "zz"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(matches(sent[0], {{"method", "textDocument/publishDiagnostics"},
                                  {"params", {{"uri", kUri}, {"diagnostics", Json::array()}}}}))
        << sent[0].dump();
    EXPECT_TRUE(matches(sent[1], {{"method", "window/showMessage"}, {"params", {{"type", 1}}}}))
        << sent[1].dump();
    const std::string told = sent[1]["params"]["message"];
    EXPECT_EQ(told.rfind(kUri + ": a change could not be applied", 0), 0u) << told;
    EXPECT_NE(told.find("until it is reopened or sent whole"), std::string::npos) << told;

    // Out of step: requests are refused as content modified, further changes bring nothing.
    EXPECT_EQ(hover_outcome(client), "error -32801");
    sent = client.send(symbols);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["error"]["code"], -32801) << sent[0].dump();
    EXPECT_NE(sent[0]["error"]["message"].get<std::string>().find(kUri), std::string::npos);
    EXPECT_TRUE(client.send(change(3, position(0, 0), position(0, 0), " ")).empty());
    sent = client.send(query);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["result"], Json::array()) << sent[0].dump();

    // Sent whole: in step again, its diagnostics published and requests answered.
    sent = client.send(notification("textDocument/didChange",
                                    {{"textDocument", {{"uri", kUri}, {"version", 4}}},
                                     {"contentChanges", Json::array({{{"text", kSmall}}})}}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(
        sent[0], {{"method", "textDocument/publishDiagnostics"}, {"params", {{"version", 4}}}}))
        << sent[0].dump();
    EXPECT_EQ(sent[0]["params"]["diagnostics"],
              diagnostics_of_fresh_open(kSmall)["params"]["diagnostics"]);
    std::string hover = hover_outcome(client);
    EXPECT_NE(hover.find("**struct a**: 2 bytes"), std::string::npos) << hover;
    sent = client.send(query);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["result"].size(), 1u) << sent[0].dump();

    // Out of step again, then opened again: in step.
    ASSERT_EQ(client.send(change(5, c.start, c.end, "zz")).size(), 2u);
    sent = client.open(kUri, kSmall, 6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["params"]["version"], 6) << sent[0].dump();
    hover = hover_outcome(client);
    EXPECT_NE(hover.find("**struct a**: 2 bytes"), std::string::npos) << hover;
  }
}

// Several changes at once are applied to a copy: one that grows the text past the limit
// leaves it as it was, even when a later one would shrink it again; so does a whole new text
// over the limit.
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
  // A whole new text alone is taken as it is, and refused whole when it is over the limit.
  EXPECT_EQ(store.change("u", 4, {Change{true, {}, {}, std::string(31, 'x')}}, Encoding::utf8),
            DocumentStore::Result::too_large);
  EXPECT_EQ(store.find("u")->text(), kSmall.substr(1));
  EXPECT_EQ(store.change("u", 5, {Change{true, {}, {}, std::string(30, 'x')}}, Encoding::utf8),
            DocumentStore::Result::ok);
  EXPECT_EQ(store.find("u")->text(), std::string(30, 'x'));
  EXPECT_EQ(store.find("u")->version, 5);
}

// A source of about `size` bytes with an error on its last line: records with a field each, a
// comment with characters of two, three and four bytes on every line (columns differ in the
// two encodings), and a record defined twice at the end.
std::string source_of(std::size_t size) {
  std::string text = "prefix p;\n";
  for (int i = 0; text.size() < size; ++i)
    text += "struct r" + std::to_string(i) + " { int f; }; /* \u00e9\u20ac\U0001d11e\t\"\\ */\n";
  return text + "struct r0 { int g; };\n";
}

// Texts longer than a message's literals are read in one piece arrive whole: opened, and
// replaced by a whole new text; the diagnostics are those of a fresh open of the same text.
TEST(LspDocuments, LargeTextsArriveAsWritten) {
  const std::string first = source_of(100000), second = source_of(30000) + "struct ;\n";
  Client client(Json::array({"utf-16"}));
  std::vector<Json> opened = client.open(kUri, first, 2);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], diagnostics_of_fresh_open(first));
  EXPECT_FALSE(opened[0]["params"]["diagnostics"].empty());
  std::vector<Json> changed = client.send(notification(
      "textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                 {"contentChanges", Json::array({{{"text", second}}})}}));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], diagnostics_of_fresh_open(second));
}

// The diagnostics the session publishes for its document now.
std::string published(ddltool::lsp::Session& session) {
  io::Console out;
  ddltool::lsp::publish_diagnostics(session, *session.documents.find(kUri), out);
  return out.text();
}

// A document that shrinks to less than half lets its analysis's room go and is analysed into
// new room; one that shrinks less keeps it. Either way the diagnostics are those of a fresh
// open of the new text.
TEST(LspDocuments, ShrunkFarTheAnalysisRoomIsLetGo) {
  using ddltool::lsp::Change;
  using ddltool::lsp::DocumentStore;
  using ddltool::lsp::Encoding;
  const std::string large = source_of(300000);
  struct Case {
    std::string smaller;
    bool let_go;
  };
  const Case cases[] = {
      {source_of(1000), true},
      {"struct a { int b; }\n", true},
      {"", true},
      {source_of(200000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smaller.size());
    ddltool::lsp::Session session(1 << 24, 1 << 26);
    ASSERT_EQ(session.documents.open(kUri, large, 1), DocumentStore::Result::ok);
    EXPECT_NE(published(session).find("structure already defined"), std::string::npos);
    const std::weak_ptr<ddltool::lsp::Analyzed> room = session.documents.find(kUri)->analyzed;
    ASSERT_FALSE(room.expired());
    ASSERT_EQ(session.documents.change(kUri, 2, {Change{true, {}, {}, c.smaller}}, Encoding::utf16),
              DocumentStore::Result::ok);
    const std::string after = published(session);
    EXPECT_EQ(room.expired(), c.let_go);
    EXPECT_EQ(lsp_test::messages_of(after).at(0), diagnostics_of_fresh_open(c.smaller));
  }
}

}  // namespace
