// The server's core: the wire, JSON-RPC and the lifecycle, each a transcript of raw bytes
// sent and the replies expected.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/console.h"
#include "tests/ddltool/lsp_harness.h"

namespace {

using lsp_test::framed;
using lsp_test::Json;
using lsp_test::matches;
using lsp_test::messages_of;
using lsp_test::notification;
using lsp_test::request;

// An initialize request with id 1 and empty capabilities, shared by the transcripts that need an
// initialized server before the step they test.
const Json kInitialize = request(1, "initialize", {{"capabilities", Json::object()}});

// Builds an expected reply that names only the id and the error code; an id of nullptr stands for
// the null id the server gives when it cannot read one.
Json error_reply(Json id, int code) {
  return {{"id", id}, {"error", {{"code", code}}}};
}

struct Transcript {
  const char* what;
  std::string input;          // raw bytes, all sent at once
  std::vector<Json> replies;  // what comes back, in order
  int status;                 // the exit status once the input has ended
};

// Concatenates the framed form of each message, in order, so a whole transcript can be passed to
// one receive call.
std::string frames(const std::vector<Json>& messages) {
  std::string bytes;
  for (const Json& message : messages)
    bytes += framed(message);
  return bytes;
}

const std::vector<Transcript>& transcripts() {
  // A function-local static, so the table is built once, on the first call; each entry's status is
  // what exit_status must report after end_of_input.
  static const std::vector<Transcript> table = {
      {"shutdown then exit ends with status 0",
       frames({kInitialize, request(2, "shutdown", nullptr), notification("exit")}),
       {{{"id", 1}, {"result", {{"capabilities", {{"positionEncoding", "utf-16"}}}}}},
        {{"id", 2}, {"result", nullptr}}},
       0},
      {"exit without shutdown ends with status 1",
       frames({kInitialize, notification("exit"), request(2, "shutdown")}),
       {{{"id", 1}}},
       1},
      {"end of input without shutdown ends with status 1", frames({kInitialize}), {{{"id", 1}}}, 1},
      {"requests before initialize are refused, notifications dropped",
       frames({request(7, "shutdown"), notification("textDocument/didOpen"), kInitialize}),
       {error_reply(7, -32002), {{"id", 1}}},
       1},
      {"a second initialize is refused",
       frames({kInitialize, kInitialize}),
       {{{"id", 1}, {"result", Json::object()}}, error_reply(1, -32600)},
       1},
      {"requests after shutdown are refused",
       frames({kInitialize, request(2, "shutdown"), request(3, "textDocument/hover"),
               notification("exit")}),
       {{{"id", 1}}, {{"id", 2}}, error_reply(3, -32600)},
       0},
      {"an unknown request gets MethodNotFound, an unknown notification nothing",
       frames({kInitialize, notification("$/unknown"), request("s", "no/such/method")}),
       {{{"id", 1}}, error_reply("s", -32601)},
       1},
      {"malformed JSON, a non-object and a bad id get errors with a null id",
       frames({kInitialize}) + ddltool::lsp::frame("{\"jsonrpc\":") + ddltool::lsp::frame("[1,2]") +
           ddltool::lsp::frame(R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})") +
           ddltool::lsp::frame(R"({"jsonrpc":"1.0","id":4,"method":"shutdown"})"),
       {{{"id", 1}},
        error_reply(nullptr, -32700),
        error_reply(nullptr, -32600),
        error_reply(nullptr, -32600),
        error_reply(4, -32600)},
       1},
      {"nesting deeper than any message is refused unparsed",
       frames({kInitialize}) + ddltool::lsp::frame(std::string(100000, '[')),
       {{{"id", 1}}, error_reply(nullptr, -32700)},
       1},
      {"invalid params get InvalidParams",
       frames({kInitialize, request(2, "initialize", 5)}) +
           framed({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "textDocument/hover"}, {"params", 3}}),
       {{{"id", 1}}, error_reply(2, -32600), error_reply(3, -32602)},
       1},
      {"a cancelled request that arrived with its cancellation is answered as cancelled",
       frames({kInitialize, request(2, "shutdown"), notification("$/cancelRequest", {{"id", 2}}),
               request(3, "shutdown")}),
       {{{"id", 1}}, error_reply(2, -32800), {{"id", 3}, {"result", nullptr}}},
       0},
      {"a missing Content-Length costs that message only",
       frames({kInitialize}) + "Content-Type: x\r\n\r\n{}" + frames({request(2, "shutdown")}),
       {{{"id", 1}}, error_reply(nullptr, -32700), {{"id", 2}}},
       0},
      {"a Content-Length that is no number costs that message only",
       frames({kInitialize}) + "Content-Length: 1x\r\n\r\n{}" + frames({request(2, "shutdown")}),
       {{{"id", 1}}, error_reply(nullptr, -32700), {{"id", 2}}},
       0},
      {"a Content-Length too short: the message's rest is skipped up to the next header",
       frames({kInitialize}) + "Content-Length: 5\r\n\r\n{\"jsonrpc\":\"2.0\"}" +
           frames({request(2, "shutdown")}),
       {{{"id", 1}}, error_reply(nullptr, -32700), error_reply(nullptr, -32700), {{"id", 2}}},
       0},
      {"lower-case header names and \\n line ends are read",
       frames({kInitialize}) +
           "content-length: " + std::to_string(request(2, "shutdown").dump().size()) + "\n\n" +
           request(2, "shutdown").dump(),
       {{{"id", 1}}, {{"id", 2}}},
       0},
  };
  return table;
}

// Each transcript gets a fresh Server, so no lifecycle state carries from one case into the next.
TEST(LspServer, Transcripts) {
  for (const Transcript& t : transcripts()) {
    SCOPED_TRACE(t.what);
    ddltool::lsp::Server server;
    // All of the input goes in one receive call; the returned bytes are split back into JSON
    // messages.
    std::vector<Json> replies = messages_of(server.receive(t.input));
    // Called only after the replies are collected, so cases that never send exit get their status,
    // 1 in the table, from this end of input.
    server.end_of_input();
    // On a count mismatch the whole reply list is dumped, since a single index would not show
    // which reply was missing or extra.
    ASSERT_EQ(replies.size(), t.replies.size()) << Json(replies).dump();
    for (std::size_t i = 0; i < replies.size(); ++i)
      EXPECT_TRUE(matches(replies[i], t.replies[i]))
          << "reply " << i << ": " << replies[i].dump() << "\nexpected: " << t.replies[i].dump();
    EXPECT_EQ(server.exit_status(), t.status);
    EXPECT_TRUE(server.finished());
  }
}

// Bytes arriving one at a time give the same replies as all at once.
TEST(LspServer, ByteByByte) {
  // The same bytes as the first transcript, which ends with status 0.
  std::string input = frames({kInitialize, request(2, "shutdown"), notification("exit")});
  ddltool::lsp::Server server;
  std::string output;
  // Each call passes a one-byte view of c, so the server must hold partial headers and bodies
  // across receive calls and join them.
  for (char c : input)
    output += server.receive(std::string_view(&c, 1));
  std::vector<Json> replies = messages_of(output);
  // Only initialize and shutdown are answered; exit is a notification and gets no reply.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_TRUE(server.finished());
  EXPECT_EQ(server.exit_status(), 0);
}

// A message over the limit is refused and its bytes are counted off, never kept; the next
// message is read as usual.
TEST(LspServer, OversizedMessageIsSkippedUnkept) {
  // A Server built with small Limits, so a 100000-byte body is over them.
  ddltool::lsp::Server server(ddltool::lsp::Limits{1000, 1000, 2000});
  std::string output = server.receive(frames({kInitialize}));
  // The header announces 100000 bytes; the ten chunks below supply exactly that many (10 × 10000
  // spaces), so the next frame begins right after them.
  output += server.receive("Content-Length: 100000\r\n\r\n");
  std::string chunk(10000, ' ');
  for (int i = 0; i < 10; ++i)
    output += server.receive(chunk);
  output += server.receive(frames({request(2, "shutdown")}));
  std::vector<Json> replies = messages_of(output);
  // Three replies: initialize's, the refusal of the oversized message, and shutdown's.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(matches(replies[1], error_reply(nullptr, -32700)));
  EXPECT_NE(replies[1]["error"]["message"].get<std::string>().find("exceeds the limit"),
            std::string::npos);
  EXPECT_EQ(replies[2]["id"], 2);
}

// A header that never ends is dropped once it passes the header limit.
TEST(LspServer, EndlessHeaderIsDropped) {
  ddltool::lsp::FrameReader reader(1000);
  // A hundred lines of 1000 'x' each, every one ended by CRLF but never followed by the blank line
  // that ends a header, about 100200 bytes in all.
  for (int i = 0; i < 100; ++i)
    reader.feed(std::string(1000, 'x') + "\r\n");
  int faults = 0;
  // next() is drained until it returns nothing, counting every fault event it yields.
  while (auto event = reader.next())
    faults += event->kind == ddltool::lsp::FrameReader::Event::Kind::fault;
  EXPECT_GE(faults, 1);
  // What the reader still holds is bounded by kMaxHeader, which shows the dropped header's bytes
  // were let go rather than kept.
  EXPECT_LE(reader.held(), ddltool::lsp::FrameReader::kMaxHeader);
}

// The client's end of a console's stream: every byte written, and how many writes brought them.
struct Wire {
  std::string bytes;
  int writes = 0;
};

// A write callback for glibc's fopencookie: it appends the bytes to the Wire and counts the call,
// and returning the full size tells stdio that every byte was taken.
ssize_t wire_write(void* cookie, const char* data, std::size_t size) {
  auto& wire = *static_cast<Wire*>(cookie);
  wire.bytes.append(data, size);
  ++wire.writes;
  return static_cast<ssize_t>(size);
}

// What the server writes to a console with somewhere to go (as DDLTOOL lsp runs it) is passed
// on in pieces as it is written, and the pieces are the bytes the server returns whole. A
// record with no fields is a hazard each: 400 of them make a message of several pieces.
TEST(LspServer, RepliesPassedOnInPiecesAreTheBytesReturnedWhole) {
  // Each of the 400 empty records draws one diagnostic, which makes the diagnostics notification
  // large.
  std::string source = "prefix p;\n";
  for (int i = 0; i < 400; ++i)
    source += "struct r" + std::to_string(i) + " { };\n";
  const std::string input =
      frames({kInitialize,
              notification(
                  "textDocument/didOpen",
                  {{"textDocument", {{"uri", "file:///a.ddl"}, {"version", 1}, {"text", source}}}}),
              request(2, "shutdown")});
  // The reference output: the same input given to a server that returns everything as one string.
  ddltool::lsp::Server whole_server;
  const std::string whole = whole_server.receive(input);

  Wire wire;
  // Only the write callback is given; read, seek and close are null.
  std::FILE* sink = fopencookie(&wire, "w", {nullptr, wire_write, nullptr, nullptr});
  ASSERT_NE(sink, nullptr);
  // Unbuffered, so each write that reaches the stream becomes its own wire_write call, and writes
  // counts the pieces the server passed on.
  ASSERT_EQ(std::setvbuf(sink, nullptr, _IONBF, 0), 0);
  {
    io::Console out(sink);
    ddltool::lsp::Server server;
    server.receive(input, out);
    // The console is left holding less than a quarter of the whole output, so most of it must
    // already have been passed on to the stream.
    EXPECT_TRUE(out.text().size() < whole.size() / 4) << out.text().size();
  }
  std::fclose(sink);
  // The pieces, joined in order, must equal the reference output byte for byte.
  EXPECT_TRUE(wire.bytes == whole);
  EXPECT_GE(wire.writes, 4);
  std::vector<Json> replies = messages_of(whole);
  ASSERT_EQ(replies.size(), 3u);
  // The second message is the diagnostics notification, with one entry per empty record.
  EXPECT_EQ(replies[1]["params"]["diagnostics"].size(), 400u);
}

}  // namespace
