// The server's features, as transcripts: a request on a small schema and the reply expected
// (its members, or the texts a hover must hold), and the diagnostics published as the text
// changes, in both position encodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbd/dbd_format.h"
#include "ddl/analysis.h"
#include "ddltool/documents.h"
#include "ddltool/requests/params.h"
#include "tests/ddltool/lsp_harness.h"

namespace {

using lsp_test::Client;
using lsp_test::Json;
using lsp_test::matches;
using lsp_test::notification;
using lsp_test::request;

const std::string kUri = "file:///shop.ddl";
const std::string kShop =
    "prefix shop;\n"                         // 0
    "/* A customer places orders. */\n"      // 1
    "struct customer\n"                      // 2
    "    {\n"                                // 3
    "    key long id;\n"                     // 4
    "    char name[30]; /* as printed */\n"  // 5
    "    connect order key number;\n"        // 6
    "    };\n"                               // 7
    "\n"                                     // 8
    "struct order\n"                         // 9
    "    {\n"                                // 10
    "    key int number;\n"                  // 11
    "    double total;\n"                    // 12
    "    };\n";                              // 13

// Builds the params of a position request on kUri. Line and character are 0-based and counted in
// the negotiated position encoding, which is UTF-16 unless the client offered utf-8, as
// ColumnsInBothEncodings checks.
Json at(int line, int character) {
  return {{"textDocument", {{"uri", kUri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

// An LSP range from (l1, c1) to (l2, c2). Nothing here orders the two ends, so an inlay-hint row
// can pass its end before its start.
Json range(int l1, int c1, int l2, int c2) {
  return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

// Takes params by value, so the at(...) object it is given stays as it was. Adds or replaces one
// member, such as a rename's newName or the references' context.
Json with(Json params, const std::string& name, Json value) {
  params[name] = std::move(value);
  return params;
}

// One transcript step: a request and what must come back, which is a result to match, texts to
// find in a hover, or an error code.
struct Row {
  // The label SCOPED_TRACE prints when a check of this row fails.
  const char* what;
  std::string method;
  Json params;
  // Left null while contains is empty, the result itself must match null, as in the keyword hover.
  // Left null with contains given, the match is skipped and only the texts are checked.
  Json result;                        // members the result must hold (null: none asked)
  std::vector<std::string> contains;  // texts the hover's markdown must hold
  // When non-zero, Transcript requires an error reply and skips every result check. The codes used
  // are JSON-RPC's -32602 (invalid params) and LSP's -32803 (request failed).
  int error = 0;                      // an error code expected instead of a result
};

// The table is a function-local static, built on the first call and returned by reference. Its
// rows run in order against one open document, and none of them changes the text. Rename,
// formatting and the rest only return edits, and the loop never sends those edits back.
const std::vector<Row>& rows() {
  // Params naming the document alone, for requests about the whole document such as symbols,
  // folding and code lenses.
  const Json doc = {{"textDocument", {{"uri", kUri}}}};
  static const std::vector<Row> table = {
      {"hover on a record: size, layout, members, comment",
       "textDocument/hover",
       at(2, 8),
       {{"range", range(2, 7, 2, 15)}},
       {"**struct customer**: 34 bytes, record number 0", "| 0 | 4 | `key long id` |",
        "| 4 | 30 | `char name[30]` |", "owners: none", "members: order (key number)",
        "A customer places orders."}},
      {"hover on a record: its owners",
       "textDocument/hover",
       at(9, 7),
       nullptr,
       {"**struct order**: 10 bytes, record number 1", "| 2 | 8 | `double total` |",
        "owners: customer"}},
      {"hover on a field: type, offset, size, comment",
       "textDocument/hover",
       at(5, 10),
       nullptr,
       {"`char name[30]` in struct customer", "offset 4, size 30 bytes, dimension 30",
        "as printed"}},
      {"hover on a key field",
       "textDocument/hover",
       at(11, 14),
       nullptr,
       {"offset 0, size 2 bytes, dimension 1, key number 0"}},
      {"hover on a connection: member and key field",
       "textDocument/hover",
       at(6, 13),
       nullptr,
       {"**connect order key number** in struct customer", "member: struct order, 10 bytes",
        "key field: `key int number`, offset 0, size 2 bytes"}},
      {"hover on a keyword: nothing", "textDocument/hover", at(4, 5), Json(nullptr), {}},
      {"definition from a connect member to its struct",
       "textDocument/definition",
       at(6, 14),
       {{"uri", kUri}, {"range", range(9, 7, 9, 12)}},
       {}},
      {"definition from a key to the member's field",
       "textDocument/definition",
       at(6, 28),
       {{"uri", kUri}, {"range", range(11, 12, 11, 18)}},
       {}},
      {"references of a record, with its declaration",
       "textDocument/references",
       with(at(9, 8), "context", {{"includeDeclaration", true}}),
       Json::array({{{"range", range(9, 7, 9, 12)}}, {{"range", range(6, 12, 6, 17)}}}),
       {}},
      {"references of a field, without its declaration",
       "textDocument/references",
       with(at(11, 13), "context", {{"includeDeclaration", false}}),
       Json::array({{{"range", range(6, 22, 6, 28)}}}),
       {}},
      {"prepare rename on a name",
       "textDocument/prepareRename",
       at(9, 8),
       {{"range", range(9, 7, 9, 12)}, {"placeholder", "order"}},
       {}},
      {"prepare rename on a keyword is refused",
       "textDocument/prepareRename",
       at(4, 5),
       nullptr,
       {},
       -32803},
      {"rename a record everywhere it is named",
       "textDocument/rename",
       with(at(6, 13), "newName", "purchase"),
       {{"changes",
         {{kUri, Json::array({{{"range", range(9, 7, 9, 12)}, {"newText", "purchase"}},
                              {{"range", range(6, 12, 6, 17)}, {"newText", "purchase"}}})}}}},
       {}},
      {"rename a field and the key naming it",
       "textDocument/rename",
       with(at(6, 23), "newName", "no"),
       {{"changes",
         {{kUri,
           Json::array({{{"range", range(11, 12, 11, 18)}}, {{"range", range(6, 22, 6, 28)}}})}}}},
       {}},
      {"rename to a keyword",
       "textDocument/rename",
       with(at(9, 8), "newName", "struct"),
       nullptr,
       {},
       -32803},
      {"rename to two words",
       "textDocument/rename",
       with(at(9, 8), "newName", "a b"),
       nullptr,
       {},
       -32803},
      {"rename to a name one character too long",
       "textDocument/rename",
       with(at(9, 8), "newName", std::string(dbd::MAX_NAME_LENGTH + 1, 'x')),
       nullptr,
       {},
       -32803},
      {"rename to the longest name",
       "textDocument/rename",
       with(at(9, 8), "newName", std::string(dbd::MAX_NAME_LENGTH, 'x')),
       {{"changes", Json::object()}},
       {}},
      {"rename to a record that exists",
       "textDocument/rename",
       with(at(9, 8), "newName", "customer"),
       nullptr,
       {},
       -32803},
      {"rename to a field of the same record",
       "textDocument/rename",
       with(at(12, 12), "newName", "number"),
       nullptr,
       {},
       -32803},
      {"rename a field to a name another record's field has",
       "textDocument/rename",
       with(at(12, 12), "newName", "id"),
       {{"changes", Json::object()}},
       {}},
      {"rename with a newName that is no string",
       "textDocument/rename",
       with(at(9, 8), "newName", 5),
       nullptr,
       {},
       -32602},
      {"completion after connect: the records, but not the owner itself",
       "textDocument/completion",
       at(6, 12),
       {{"items", Json::array({{{"label", "order"}, {"kind", 22}}})}},
       {}},
      {"completion after key of a connect: the member's fields",
       "textDocument/completion",
       at(6, 22),
       {{"items",
         Json::array({{{"label", "number"}, {"detail", "key int number"}}, {{"label", "total"}}})}},
       {}},
      {"completion where a body statement starts",
       "textDocument/completion",
       at(5, 4),
       {{"items", Json::array({{{"label", "connect"}},
                               {{"label", "key"}},
                               {{"label", "unsigned"}},
                               {{"label", "char"}},
                               {{"label", "int"}},
                               {{"label", "short"}},
                               {{"label", "long"}},
                               {{"label", "float"}},
                               {{"label", "double"}}})}},
       {}},
      {"completion between structs",
       "textDocument/completion",
       at(8, 0),
       {{"items", Json::array({{{"label", "struct"}}})}},
       {}},
      {"completion inside a comment: nothing",
       "textDocument/completion",
       at(1, 5),
       Json::array(),
       {}},
      {"document symbols: records with fields and connections",
       "textDocument/documentSymbol",
       doc,
       Json::array(
           {{{"name", "customer"},
             {"kind", 23},
             {"range", range(2, 0, 7, 6)},
             {"selectionRange", range(2, 7, 2, 15)},
             {"children", Json::array({{{"name", "id"}, {"kind", 8}},
                                       {{"name", "name"}, {"detail", "char name[30]"}},
                                       {{"name", "connect order"}, {"detail", "key number"}}})}},
            {{"name", "order"}, {"detail", "10 bytes"}}}),
       {}},
      {"workspace symbols matching a query",
       "workspace/symbol",
       {{"query", "NUM"}},
       Json::array({{{"name", "number"},
                     {"containerName", "order"},
                     {"location", {{"uri", kUri}, {"range", range(11, 12, 11, 18)}}}}}),
       {}},
      {"formatting: a blank line before each top-level statement",
       "textDocument/formatting",
       with(doc, "options", {{"tabSize", 4}, {"insertSpaces", true}}),
       Json::array({{{"range", range(0, 0, 14, 0)},
                     {"newText", "prefix shop;\n\n" + kShop.substr(kShop.find('\n') + 1)}}}),
       {}},
      {"folding ranges: struct bodies",
       "textDocument/foldingRange",
       doc,
       Json::array({{{"startLine", 2}, {"endLine", 7}}, {{"startLine", 9}, {"endLine", 13}}}),
       {}},
      {"inlay hints over the whole source: record lengths, field offsets and sizes",
       "textDocument/inlayHint",
       with(doc, "range", range(0, 0, 14, 0)),
       Json::array({{{"position", {{"line", 2}, {"character", 15}}}, {"label", "34 bytes"}},
                    {{"position", {{"line", 4}, {"character", 16}}}, {"label", "@0 +4"}},
                    {{"position", {{"line", 5}, {"character", 18}}}, {"label", "@4 +30"}},
                    {{"position", {{"line", 9}, {"character", 12}}}, {"label", "10 bytes"}},
                    {{"position", {{"line", 11}, {"character", 19}}}, {"label", "@0 +2"}},
                    {{"position", {{"line", 12}, {"character", 17}}}, {"label", "@2 +8"}}}),
       {}},
      {"inlay hints of a range past the end, given the other way round",
       "textDocument/inlayHint",
       with(doc, "range", range(100, 0, 11, 0)),
       Json::array({{{"label", "@0 +2"}}, {{"label", "@2 +8"}}}),
       {}},
      {"inlay hints of a range: none for what ends before it or begins after it",
       "textDocument/inlayHint",
       with(doc, "range", range(5, 0, 11, 5)),
       Json::array({{{"position", {{"line", 5}, {"character", 18}}}, {"label", "@4 +30"}},
                    {{"position", {{"line", 9}, {"character", 12}}}, {"label", "10 bytes"}}}),
       {}},
      {"inlay hints of an empty range at a field's end",
       "textDocument/inlayHint",
       with(doc, "range", range(12, 17, 12, 17)),
       Json::array({{{"position", {{"line", 12}, {"character", 17}}}, {"label", "@2 +8"}}}),
       {}},
      {"inlay hints without a range", "textDocument/inlayHint", doc, nullptr, {}, -32602},
      {"code lenses: two above each record, their titles left to resolve",
       "textDocument/codeLens",
       doc,
       Json::array({{{"range", range(2, 0, 2, 15)}},
                    {{"range", range(2, 0, 2, 15)}},
                    {{"range", range(9, 0, 9, 12)}},
                    {{"range", range(9, 0, 9, 12)}}}),
       {}},
      {"a request on a document that is not open",
       "textDocument/hover",
       {{"textDocument", {{"uri", "file:///none"}}}, {"position", {{"line", 0}, {"character", 0}}}},
       nullptr,
       {},
       -32602},
      {"a position that is no position",
       "textDocument/hover",
       {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", -1}, {"character", 0}}}},
       nullptr,
       {},
       -32602},
  };
  return table;
}

// Opening kShop publishes exactly one notification: diagnostics for version 1 with an empty list,
// because the schema has no errors and no lint.
TEST(LspFeatures, Transcript) {
  Client client;
  std::vector<Json> opened = client.open(kUri, kShop);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(matches(
      opened[0], {{"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", kUri}, {"version", 1}, {"diagnostics", Json::array()}}}}))
      << opened[0].dump();
  // Each request gets a fresh id, 101 for the first row, so the reply can be tied to the row that
  // sent it.
  int id = 100;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    // Every row must be answered by exactly one message, with no notification arriving alongside
    // it.
    std::vector<Json> replies = client.send(request(++id, row.method, row.params));
    ASSERT_EQ(replies.size(), 1u);
    const Json& reply = replies[0];
    EXPECT_EQ(reply["id"], id);
    // For an error row, only the code and a non-empty message are checked; the row's result and
    // contains are ignored.
    if (row.error) {
      ASSERT_TRUE(reply.contains("error")) << reply.dump();
      EXPECT_EQ(reply["error"]["code"], row.error) << reply.dump();
      EXPECT_FALSE(reply["error"]["message"].get<std::string>().empty());
      continue;
    }
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    const Json& result = reply["result"];
    // The condition reads as three cases. A row with a result is matched. A row with neither a
    // result nor texts is matched against null, as in the keyword hover. A hover row with texts
    // and a null result skips this match.
    if (!row.result.is_null() || row.contains.empty()) {
      EXPECT_TRUE(matches(result, row.result))
          << result.dump() << "\nexpected " << row.result.dump();
    }
    for (const std::string& text : row.contains) {
      // Hover rows read the markdown from the value of the MarkupContent in contents. Each
      // expected text must appear somewhere in it, in any order.
      std::string value = result["contents"]["value"];
      EXPECT_NE(value.find(text), std::string::npos) << text << "\nin:\n" << value;
    }
  }
}

// The lenses go out as ranges with data and no command; each, resolved, gets its title and
// command: size, owners and members, or the references the client lists from the name. A lens
// of a text that has changed since is answered "content modified"; data that is no lens's is
// refused.
TEST(LspFeatures, CodeLensesResolved) {
  Client client;
  // The server advertises resolveProvider, so a client sends each lens back through
  // codeLens/resolve to get its title.
  EXPECT_EQ(client.capabilities["codeLensProvider"], Json({{"resolveProvider", true}}));
  client.open(kUri, kShop);
  const Json doc = {{"textDocument", {{"uri", kUri}}}};
  std::vector<Json> replies = client.send(request(2, "textDocument/codeLens", doc));
  ASSERT_EQ(replies.size(), 1u);
  // The unresolved lenses arrive in record order, two per record: the size lens first, then the
  // references lens.
  const Json lenses = replies[0]["result"];
  const Json expected =
      Json::array({{{"title", "34 bytes, 0 owners, 1 member"}, {"command", ""}},
                   {{"title", "0 references"},
                    {"command", "ddl.showReferences"},
                    {"arguments", Json::array({kUri, {{"line", 2}, {"character", 7}}})}},
                   {{"title", "10 bytes, 1 owner, 0 members"}, {"command", ""}},
                   {{"title", "1 reference"},
                    {"command", "ddl.showReferences"},
                    {"arguments", Json::array({kUri, {{"line", 9}, {"character", 7}}})}}});
  ASSERT_EQ(lenses.size(), expected.size()) << lenses.dump();
  for (std::size_t i = 0; i < lenses.size(); ++i) {
    SCOPED_TRACE(i);
    // Until resolved, a lens has a range and data but no command.
    EXPECT_FALSE(lenses[i].contains("command")) << lenses[i].dump();
    replies = client.send(request(3, "codeLens/resolve", lenses[i]));
    ASSERT_EQ(replies.size(), 1u);
    const Json& resolved = replies[0]["result"];
    // Resolution adds the command and returns the range and data unchanged, so the client can
    // match the reply to the lens it sent.
    EXPECT_EQ(resolved["command"], expected[i]) << resolved.dump();
    EXPECT_EQ(resolved["range"], lenses[i]["range"]);
    EXPECT_EQ(resolved["data"], lenses[i]["data"]);
  }

  struct Refusal {
    const char* what;
    Json lens;
    int code;
  };
  // Copies of the first lens, each with one item of its data altered. Index 1 holds the record
  // number, so 2 is past the last record, and -1 is negative. Setting index 2 to 2 gives a lens
  // kind the server does not accept.
  Json far_record = lenses[0];
  far_record["data"][1] = 2;  // the schema has records 0 and 1
  Json no_kind = lenses[0];
  no_kind["data"][2] = 2;
  Json negative = lenses[0];
  negative["data"][1] = -1;
  // Every refusal is -32602 (invalid params). None is content modified, because the document has
  // not changed since these lenses were given.
  const Refusal refusals[] = {
      {"no data", {{"range", lenses[0]["range"]}}, -32602},
      {"data of another shape", {{"range", lenses[0]["range"]}, {"data", "x"}}, -32602},
      {"a record past the last", far_record, -32602},
      {"a kind of lens there is not", no_kind, -32602},
      {"a negative record", negative, -32602},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    replies = client.send(request(4, "codeLens/resolve", r.lens));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["error"]["code"], r.code) << replies[0].dump();
  }

  // After a change, or once the document is closed, the old lenses are of a text that is gone.
  client.send(notification(
      "textDocument/didChange",
      {{"textDocument", {{"uri", kUri}, {"version", 2}}},
       {"contentChanges", Json::array({{{"range", range(8, 0, 8, 0)}, {"text", "\n"}}})}}));
  // lenses[2] is order's size lens from version 1. After the change, -32801, LSP's
  // ContentModified, tells the client to ask for lenses again.
  replies = client.send(request(5, "codeLens/resolve", lenses[2]));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["error"]["code"], -32801) << replies[0].dump();
  // The new lenses resolve, a line lower.
  replies = client.send(request(6, "textDocument/codeLens", doc));
  ASSERT_EQ(replies[0]["result"].size(), 4u);
  replies = client.send(request(7, "codeLens/resolve", replies[0]["result"][3]));
  EXPECT_EQ(replies[0]["result"]["command"]["arguments"][1], Json({{"line", 10}, {"character", 7}}))
      << replies[0].dump();
  client.send(notification("textDocument/didClose", doc));
  // A closed document answers a lens of its last text with ContentModified too, not with invalid
  // params.
  replies = client.send(request(8, "codeLens/resolve", lenses[0]));
  EXPECT_EQ(replies[0]["error"]["code"], -32801) << replies[0].dump();
}

// The outline and the tokens are written as text: names that JSON must escape come back as
// they are in the source, and a schema of many records reads back whole.
TEST(LspFeatures, OutlineAndTokensOfNamesToEscapeAndOfManyRecords) {
  Client client;
  // In C++, "a\"b" is the three characters a, quote, b, and "c\\d" is c, backslash, d. The outline
  // must return these names with the JSON escaping applied and undone, unaltered.
  client.open(kUri, "prefix p;\nstruct a\"b { int c\\d; };\nstruct e { connect a\"b; };\n");
  std::vector<Json> replies =
      client.send(request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(matches(
      replies[0]["result"],
      Json::array({{{"name", "a\"b"}, {"children", Json::array({{{"name", "c\\d"}}})}},
                   {{"name", "e"}, {"children", Json::array({{{"name", "connect a\"b"}}})}}})))
      << replies[0].dump();

  std::string text = "prefix p;\n";
  const int kRecords = 3000;
  for (int i = 0; i < kRecords; ++i)
    text += "struct r" + std::to_string(i) + " { int f; connect r" +
            std::to_string((i + 1) % kRecords) + "; }; /* \u00e9 */\n";
  client.open("file:///many.ddl", text);
  const Json doc = {{"textDocument", {{"uri", "file:///many.ddl"}}}};
  replies = client.send(request(3, "textDocument/documentSymbol", doc));
  ASSERT_EQ(replies.size(), 1u);
  const Json& outline = replies[0]["result"];
  ASSERT_EQ(outline.size(), static_cast<std::size_t>(kRecords));
  // On "struct r2999 { int f; connect r0; };" the name spans 7 to 12, connect starts at 22, and
  // r0's ";" sits at 32, so the connection's range ends at 33. The closing "};" ends at 36. The
  // record is 2 bytes because it holds one int. The connection's detail is empty because it names
  // no key.
  EXPECT_TRUE(
      matches(outline[kRecords - 1],
              {{"name", "r2999"},
               {"detail", "2 bytes"},
               {"range", range(kRecords, 0, kRecords, 36)},
               {"selectionRange", range(kRecords, 7, kRecords, 12)},
               {"children", Json::array({{{"name", "f"}, {"detail", "int f"}},
                                         {{"name", "connect r0"},
                                          {"detail", ""},
                                          {"range", range(kRecords, 22, kRecords, 33)}}})}}))
      << outline[kRecords - 1].dump();
  replies = client.send(request(4, "textDocument/semanticTokens/full", doc));
  ASSERT_EQ(replies.size(), 1u);
  const Json& data = replies[0]["result"]["data"];
  // prefix p ; then per line: struct rN { int f ; connect rM ; } ; and the comment, of which
  // all but the punctuation are typed: 7 tokens of 5 numbers a line.
  ASSERT_EQ(data.size(), 5u * (2 + 7 * kRecords)) << data.size();
  // The last line's comment: on the line of "r0" (column 30), at column 37, 7 UTF-16 units.
  const std::size_t last = data.size() - 5;
  EXPECT_EQ(std::vector<int>(data.begin() + static_cast<std::ptrdiff_t>(last), data.end()),
            (std::vector<int>{0, 7, 7, 5, 0}));
}

TEST(LspFeatures, SemanticTokensAreRelativeAndSplitByLine) {
  Client client;
  // A comment spanning two lines, followed on its second line by a whole record, so one token on
  // the second line shares a line with the comment's second part.
  client.open(kUri, "prefix shop;\n/* two\nlines */ struct a { int b; };\n");
  std::vector<Json> replies = client.send(
      request(2, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", kUri}}}}));
  ASSERT_EQ(replies.size(), 1u);
  std::vector<int> data = replies[0]["result"]["data"];
  const std::vector<int> expected = {
      0, 0, 6, 0, 0,  // prefix: keyword
      0, 7, 4, 6, 0,  // shop: namespace
      1, 0, 6, 5, 0,  // "/* two": comment, first line
      1, 0, 8, 5, 0,  // "lines */": its second line
      0, 9, 6, 0, 0,  // struct
      0, 7, 1, 2, 0,  // a: struct name
      0, 4, 3, 1, 0,  // int: type
      0, 4, 1, 3, 0,  // b: property
  };
  EXPECT_EQ(data, expected);
}

// Diagnostics carry SCHEMAC's numbers and texts on the token they are about, every error
// (also those after the one where SCHEMAC stops), the document's version, and follow
// incremental changes; closing clears them.
TEST(LspFeatures, DiagnosticsFollowChanges) {
  Client client;
  // The text has four errors: a zero dimension in b[0], connect c naming no record, a second
  // definition of a, and connect zz naming no record. The last lies after the point where SCHEMAC
  // stops.
  const std::string text =
      "prefix x;\n"
      "struct a { char b[0]; connect c; };\n"
      "struct a { };\n"
      "struct d { int e; connect zz key q; };\n";
  // Opened at version 7, which the publication must echo, not the client's default of 1.
  std::vector<Json> published = client.open(kUri, text, 7);
  ASSERT_EQ(published.size(), 1u);
  const Json& params = published[0]["params"];
  EXPECT_EQ(params["version"], 7);
  // Columns of the first source line: "0" sits at 18 and "c" at 30. On the last line, zz spans 26
  // to 28. The lint entry is a warning (severity 2) on the second a. Entries that give no severity
  // or source are checked only on the members they list.
  const Json expected = Json::array(
      {{{"code", 108},
        {"severity", 1},
        {"source", "SCHEMAC"},
        {"message", "invalid constant \"0\""},
        {"range", range(1, 18, 1, 19)}},
       {{"code", 107},
        {"message", "structure already defined \"a\""},
        {"range", range(2, 7, 2, 8)}},
       {{"code", 113}, {"message", "record does not exist \"c\""}, {"range", range(1, 30, 1, 31)}},
       {{"code", 113}, {"message", "record does not exist \"zz\""}, {"range", range(3, 26, 3, 28)}},
       {{"code", "lint"}, {"severity", 2}, {"range", range(2, 7, 2, 8)}}});
  EXPECT_TRUE(matches(params["diagnostics"], expected)) << params["diagnostics"].dump(1);

  // Replace "0" by "4": error 108 goes; then replace the whole text.
  std::vector<Json> after = client.send(notification(
      "textDocument/didChange",
      {{"textDocument", {{"uri", kUri}, {"version", 8}}},
       {"contentChanges", Json::array({{{"range", range(1, 18, 1, 19)}, {"text", "4"}}})}}));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["params"]["version"], 8);
  EXPECT_EQ(after[0]["params"]["diagnostics"][0]["code"], 107);
  // Two changes in one batch publish once, for the last version.
  after = client.send(std::vector<Json>{
      notification("textDocument/didChange",
                   {{"textDocument", {{"uri", kUri}, {"version", 9}}},
                    {"contentChanges", Json::array({{{"text", "struct"}}})}}),
      notification(
          "textDocument/didChange",
          {{"textDocument", {{"uri", kUri}, {"version", 10}}},
           {"contentChanges", Json::array({{{"text", "prefix p; struct s { int i; };"}}})}})});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(matches(after[0]["params"], {{"version", 10}, {"diagnostics", Json::array()}}))
      << after[0].dump();
  // Closing publishes an empty list for the URI. The publication has no version, since the
  // document no longer has one.
  after = client.send(notification("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}}));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(matches(after[0]["params"], {{"uri", kUri}, {"diagnostics", Json::array()}}));
  EXPECT_FALSE(after[0]["params"].contains("version"));
}

// The header hazards follow the compiler's diagnostics, each on the name it is about with the
// text check --lint prints; a source with a hazard on every record publishes 1,000 in all.
TEST(LspFeatures, HazardsFollowTheCompilerUpToOneThousand) {
  Client client;
  // The first record named class gives three hazards: a C++ keyword as the record name, new as a
  // field name, and x repeated. Each of the 1200 empty records adds one more, so the total exceeds
  // the 1000 that are published.
  std::string text = "struct class { long new; long x; long x; };\n";
  for (int i = 0; i < 1200; ++i)
    text += "struct e" + std::to_string(i) + " { };\n";
  std::vector<Json> published = client.open(kUri, text);
  ASSERT_EQ(published.size(), 1u);
  const Json& list = published[0]["params"]["diagnostics"];
  ASSERT_EQ(list.size(), 1000u);
  const std::string no_fields =
      ": no fields: SCHEMAC's header holds an empty struct, which ISO C rejects and C++ sizes "
      "at 1 byte, not 0";
  // Published order: SCHEMAC's warning with code 100 (its message is not checked), then class's
  // lints in field order, then e0. The later entries are checked on message and range only.
  const Json expected =
      Json::array({{{"code", 100}, {"severity", 2}, {"source", "SCHEMAC"}},
                   {{"code", "lint"},
                    {"severity", 2},
                    {"source", "DDLTOOL lint"},
                    {"message", "record \"class\": a keyword of C++"},
                    {"range", range(0, 7, 0, 12)}},
                   {{"message", "record \"class\", field 0 \"new\": a keyword of C++"},
                    {"range", range(0, 20, 0, 23)}},
                   {{"message", "record \"class\", field 2 \"x\": repeats the name of field 1"},
                    {"range", range(0, 38, 0, 39)}},
                   {{"message", "record \"e0\"" + no_fields}, {"range", range(1, 7, 1, 9)}}});
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(matches(list[i], expected[i])) << i << ": " << list[i].dump();
  // From index 4 on, entry i is the lint of record e(i - 4), so index 999 is e995. The lints of
  // e996 through e1199 are not published.
  EXPECT_EQ(list[999]["message"], "record \"e995\"" + no_fields);

  // Texts that need escaping: a quote and a backslash in names.
  published = client.open("file:///other.ddl", "prefix p;\nstruct a\"b { int c\\d; };\n");
  ASSERT_EQ(published.size(), 1u);
  std::vector<std::string> messages;
  for (const Json& d : published[0]["params"]["diagnostics"])
    messages.push_back(d["message"]);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "name is not a C identifier \"a\"b\"",
                          "name is not a C identifier \"c\\d\"",
                          "record \"a\"b\": not a C identifier",
                          "record \"a\"b\", field 0 \"c\\d\": not a C identifier",
                      }));
}

// A source of more errors than are published: the analysis keeps only the published ones,
// which are the first of a full analysis, and counts the rest.
TEST(LspFeatures, DiagnosticsPastThosePublishedAreCountedNotKept) {
  std::string text = "prefix p;\n";
  // Each record has the zero dimension b[0], so the full analysis finds one error per record, plus
  // the note of where the compiler stops.
  for (int i = 0; i < 3000; ++i)
    text += "struct r" + std::to_string(i) + " { char b[0]; };\n";
  // The full analysis is run here directly, outside the server, as the reference for what is kept.
  const ddl::Analysis full = ddl::analyze(text, ddl::Audience::person);
  ASSERT_GT(full.diagnostics.size(), 3000u);  // an error a record, and the note of the stop
  // A DocumentStore built directly, so the analysis it keeps can be inspected without going
  // through the client.
  ddltool::lsp::DocumentStore store(1 << 20, 1 << 20);
  ASSERT_EQ(store.open(kUri, text, 1), ddltool::lsp::DocumentStore::Result::ok);
  const ddl::Analysis& kept = ddltool::lsp::analysis_of(*store.find(kUri));
  EXPECT_EQ(kept.diagnostics.size(), 1000u);
  // left_out counts every diagnostic past the first 1000, and error_count still counts all the
  // errors, so the totals survive the cut.
  EXPECT_EQ(kept.left_out, full.diagnostics.size() - 1000);
  EXPECT_EQ(kept.error_count, full.error_count);

  Client client;
  std::vector<Json> published = client.open(kUri, text);
  ASSERT_EQ(published.size(), 1u);
  const Json& list = published[0]["params"]["diagnostics"];
  ASSERT_EQ(list.size(), 1000u);
  // Comparing the first two and the last two published messages with the full analysis shows that
  // what is published is its first 1000, in order.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{998}, std::size_t{999}})
    EXPECT_EQ(list[i]["message"], full.diagnostics[i].text) << i;
  // The analysis counts lines from 1 and LSP from 0, hence the minus one.
  EXPECT_EQ(list[999]["range"]["start"]["line"], full.diagnostics[999].begin.line - 1);
}

// Columns on a line whose comment holds non-ASCII bytes, in each encoding the client may get.
TEST(LspFeatures, ColumnsInBothEncodings) {
  const std::string text = "prefix x;\n/* é 𝄞 */ struct a { int b; connect zz; };\n";
  struct Case {
    Json offered;
    const char* chosen;
    int column;  // of "zz"
  };
  const Case cases[] = {
      {Json::array({"utf-16", "utf-8"}), "utf-8", 40},  // bytes: é is 2, 𝄞 is 4
      {Json::array({"utf-16"}), "utf-16", 37},          // units: é is 1, 𝄞 is 2
      {Json::array(), "utf-16", 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // The Client offers the given encodings when it starts. The server picks utf-8 whenever it is
    // offered, even when listed second, and utf-16 when nothing is offered.
    Client client(c.offered);
    EXPECT_EQ(client.capabilities["positionEncoding"], c.chosen);
    std::vector<Json> published = client.open(kUri, text);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(matches(published[0]["params"]["diagnostics"][0],
                        {{"code", 113}, {"range", range(1, c.column, 1, c.column + 2)}}))
        << published[0].dump();
    // The way back: a hover asked at that column finds the connection.
    std::vector<Json> hover = client.send(request(3, "textDocument/hover", at(1, c.column + 1)));
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_TRUE(matches(hover[0]["result"], {{"range", range(1, c.column, 1, c.column + 2)}}))
        << hover[0].dump();
    // The hints after the record's name and after "int b;", in the same encoding.
    std::vector<Json> hints =
        client.send(request(4, "textDocument/inlayHint",
                            {{"textDocument", {{"uri", kUri}}}, {"range", range(1, 0, 2, 0)}}));
    ASSERT_EQ(hints.size(), 1u);
    // Record a's hint sits right after its name, 18 units before zz (19 in UTF-16). The field hint
    // sits after "int b;", 9 before zz (28). Both shift with the encoding exactly as zz does.
    EXPECT_TRUE(matches(
        hints[0]["result"],
        Json::array(
            {{{"position", {{"line", 1}, {"character", c.column - 18}}}, {"label", "2 bytes"}},
             {{"position", {{"line", 1}, {"character", c.column - 9}}}, {"label", "@0 +2"}}})))
        << hints[0].dump();
  }
}

TEST(LspFeatures, FormattingAndTheCreateRecordAction) {
  Client client;
  // The whole schema on one 42-character line. connect c names a record that does not exist, so
  // the source has an error.
  client.open(kUri, "prefix p;struct a{int b;connect c key d;};");
  std::vector<Json> replies =
      client.send(request(2, "textDocument/formatting",
                          {{"textDocument", {{"uri", kUri}}}, {"options", Json::object()}}));
  // Refused while the source has errors, saying so: an error reply, which clients show.
  EXPECT_FALSE(replies[0].contains("result")) << replies[0].dump();
  EXPECT_EQ(replies[0]["error"]["message"],
            "not formatted: the source has errors, the first on line 1: record does not exist "
            "\"c\"")
      << replies[0].dump();
  // Column 30 is inside "connect" of "connect c key d", which is enough for the action to be
  // offered.
  replies = client.send(request(3, "textDocument/codeAction",
                                {{"textDocument", {{"uri", kUri}}},
                                 {"range", range(0, 30, 0, 30)},
                                 {"context", {{"diagnostics", Json::array()}}}}));
  ASSERT_EQ(replies[0]["result"].size(), 1u) << replies[0].dump();
  const Json& action = replies[0]["result"][0];
  EXPECT_EQ(action["title"], "Create struct c");
  const Json& edit = action["edit"]["changes"][kUri][0];
  // Character 42 is the end of the one-line text, so the new record is appended.
  EXPECT_EQ(edit["range"], range(0, 42, 0, 42));
  // The inserted text is sent back as an ordinary incremental change. Afterwards only lint
  // diagnostics may remain.
  const std::string added = edit["newText"];
  // Applied, the action leaves a source without errors, which then formats.
  std::vector<Json> published = client.send(notification(
      "textDocument/didChange",
      {{"textDocument", {{"uri", kUri}, {"version", 2}}},
       {"contentChanges", Json::array({{{"range", edit["range"]}, {"text", added}}})}}));
  ASSERT_EQ(published.size(), 1u);
  for (const Json& d : published[0]["params"]["diagnostics"])
    EXPECT_EQ(d["code"], "lint") << d.dump();
  replies = client.send(request(4, "textDocument/formatting",
                                {{"textDocument", {{"uri", kUri}}}, {"options", Json::object()}}));
  ASSERT_EQ(replies[0]["result"].size(), 1u);
  // The formatted output puts a blank line after the prefix and between records, braces on their
  // own lines, and bodies indented by four spaces. The created record holds d as a key int, since
  // the connection names d as its key. Empty options are accepted.
  EXPECT_EQ(replies[0]["result"][0]["newText"],
            "prefix p;\n\nstruct a\n    {\n    int b;\n    connect c key d;\n    };\n\n"
            "struct c\n    {\n    key int d;\n    };\n");
  // Nowhere near a connection to a missing record: no action.
  replies = client.send(request(5, "textDocument/codeAction",
                                {{"textDocument", {{"uri", kUri}}},
                                 {"range", range(0, 0, 0, 1)},
                                 {"context", {{"diagnostics", Json::array()}}}}));
  EXPECT_EQ(replies[0]["result"], Json::array());
}

// The created record goes at the end of what the compiler reads: before an end marker when
// the text holds one, at its end, or in its middle with bytes after it that are never read.
// Applied, the fix leaves no error.
TEST(LspFeatures, TheCreatedRecordGoesBeforeTheEndMarker) {
  const std::string head = "prefix p;\nstruct a { int b; connect c key d; };";
  const std::string record = "struct c\n    {\n    key int d;\n    };\n";
  struct Case {
    const char* what;
    std::string text;
    Json at;  // where the record is inserted
    std::string inserted;
  };
  // When the read text does not end with a line end, the record goes at (1, 37) with two newlines
  // before it. Otherwise it goes at the start of the next line with one newline. With a marker
  // present, it goes right before the marker, so the bytes after it, such as "junk {{", stay
  // unread and cause no error.
  const Case cases[] = {
      {"no marker, no line end", head, {{"line", 1}, {"character", 37}}, "\n\n" + record},
      {"no marker", head + "\n", {{"line", 2}, {"character", 0}}, "\n" + record},
      {"the marker last", head + "\n\x1a", {{"line", 2}, {"character", 0}}, "\n" + record},
      {"the marker mid-file",
       head + "\n\x1astruct x { int y; }; junk {{\n",
       {{"line", 2}, {"character", 0}},
       "\n" + record},
      {"the marker right after the text",
       head + "\x1a\nmore\n",
       {{"line", 1}, {"character", 37}},
       "\n\n" + record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client;
    client.open(kUri, c.text);
    std::vector<Json> replies =
        client.send(request(2, "textDocument/codeAction",
                            {{"textDocument", {{"uri", kUri}}},
                             {"range", range(1, 30, 1, 30)},
                             {"context", {{"diagnostics", Json::array()}}}}));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0]["result"].size(), 1u) << replies[0].dump();
    const Json& action = replies[0]["result"][0];
    EXPECT_EQ(action["title"], "Create struct c");
    const Json& edit = action["edit"]["changes"][kUri][0];
    EXPECT_EQ(edit["range"], Json({{"start", c.at}, {"end", c.at}})) << edit.dump();
    EXPECT_EQ(edit["newText"], c.inserted);
    std::vector<Json> published = client.send(
        notification("textDocument/didChange",
                     {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                      {"contentChanges",
                       Json::array({{{"range", edit["range"]}, {"text", edit["newText"]}}})}}));
    ASSERT_EQ(published.size(), 1u);
    for (const Json& d : published[0]["params"]["diagnostics"])
      EXPECT_EQ(d["code"], "lint") << d.dump();
    // Asked again, there is nothing to create.
    replies = client.send(request(3, "textDocument/codeAction",
                                  {{"textDocument", {{"uri", kUri}}},
                                   {"range", range(1, 30, 1, 30)},
                                   {"context", {{"diagnostics", Json::array()}}}}));
    // Once c exists, the connection's record is found and no action is offered.
    EXPECT_EQ(replies[0]["result"], Json::array()) << replies[0].dump();
  }
}

// A person's diagnostics: each mistake once, where it was made, its notes as related
// information, and its sure fix as a preferred quick fix; applied, the fixes leave only the
// mistake that has none.
TEST(LspFeatures, RelatedInformationAndQuickFixes) {
  Client client;
  const std::string text =
      "prefix p;\n"
      "struct orders { key int id; };\n"
      "struct orders { int x; };\n"
      "struct c { char n[4]\n"
      "  itn k; };\n";
  std::vector<Json> published = client.open(kUri, text);
  ASSERT_EQ(published.size(), 1u);
  const Json expected = Json::array(
      {{{"code", 107},
        {"message", "structure already defined \"orders\""},
        {"range", range(2, 7, 2, 13)},
        {"relatedInformation",
         Json::array({{{"message", "first defined here"},
                       {"location", {{"uri", kUri}, {"range", range(1, 7, 1, 13)}}}}})}},
       {{"code", 102}, {"message", "expected ';' after \"]\""}, {"range", range(3, 20, 3, 20)}},
       {{"code", 101},
        {"message", "\"itn\" is not a keyword (did you mean \"int\"?)"},
        {"range", range(4, 2, 4, 5)}}});
  const Json& list = published[0]["params"]["diagnostics"];
  EXPECT_TRUE(matches(list, expected)) << list.dump(1);
  EXPECT_FALSE(list[1].contains("relatedInformation"));

  // Asks for actions at a zero-width range, passing no diagnostics in the context, so the server
  // finds the mistakes itself.
  auto actions_at = [&](int id, int line, int character) {
    std::vector<Json> replies =
        client.send(request(id, "textDocument/codeAction",
                            {{"textDocument", {{"uri", kUri}}},
                             {"range", range(line, character, line, character)},
                             {"context", {{"diagnostics", Json::array()}}}}));
    return replies.at(0)["result"];
  };
  const Json semicolon = actions_at(2, 3, 20);
  EXPECT_TRUE(matches(
      semicolon,
      Json::array(
          {{{"title", "Insert \";\""},
            {"kind", "quickfix"},
            {"isPreferred", true},
            {"edit",
             {{"changes",
               {{kUri, Json::array({{{"range", range(3, 20, 3, 20)}, {"newText", ";"}}})}}}}}}})))
      << semicolon.dump(1);
  // Character 0 lies before "itn", which starts at 2; the action is still offered for the whole
  // line.
  const Json keyword = actions_at(3, 4, 0);  // anywhere on the line
  ASSERT_EQ(keyword.size(), 1u) << keyword.dump(1);
  EXPECT_EQ(keyword[0]["title"], "Change \"itn\" to \"int\"");
  // (2, 20) is on the line that repeats orders, whose mistake has no single sure edit.
  EXPECT_EQ(actions_at(4, 2, 20), Json::array()) << "a mistake without a sure fix offers none";

  // Both fixes applied, the later one first: only the record defined twice is left.
  auto change_of = [](const Json& action) {
    const Json& edit = action["edit"]["changes"][kUri][0];
    return Json{{"range", edit["range"]}, {"text", edit["newText"]}};
  };
  std::vector<Json> after = client.send(notification(
      "textDocument/didChange",
      {{"textDocument", {{"uri", kUri}, {"version", 2}}},
       {"contentChanges", Json::array({change_of(keyword[0]), change_of(semicolon[0])})}}));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(matches(after[0]["params"]["diagnostics"], Json::array({{{"code", 107}}})))
      << after[0].dump(1);
}

}  // namespace
