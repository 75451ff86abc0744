// The language server under random message sequences and edits. The input is read as a
// small program: each step opens the document with some of the bytes as its text, changes a
// random range of it (or the whole), sends a request of a random method at a random
// position, cancels, or feeds raw bytes to the wire. Whatever comes, the server must not
// crash, every frame it sends must be one JSON-RPC message, and every request must get
// exactly one reply. The raw bytes, as a body and repeated into a literal long enough to be
// read in pieces, must also read as the JSON library reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "ddltool/framing.h"
#include "ddltool/message.h"
#include "ddltool/server.h"

namespace {

using Json = nlohmann::json;

constexpr const char* kMethods[] = {"textDocument/hover",
                                    "textDocument/definition",
                                    "textDocument/references",
                                    "textDocument/prepareRename",
                                    "textDocument/rename",
                                    "textDocument/completion",
                                    "textDocument/documentSymbol",
                                    "workspace/symbol",
                                    "textDocument/formatting",
                                    "textDocument/semanticTokens/full",
                                    "textDocument/foldingRange",
                                    "textDocument/codeAction",
                                    "no/such/method"};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string bytes(std::size_t most) {
    std::size_t n = std::min<std::size_t>(byte() % (most + 1), size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

struct Check {
  std::set<std::string> waiting;  // ids of requests without a reply yet
  // Raw bytes may frame requests of their own, or swallow the next message: after them only
  // the form of each message is checked, not which request it answers.
  bool counting = true;

  void replies(const std::string& output) {
    ddltool::lsp::FrameReader reader(output.size() + 1);
    reader.feed(output);
    while (auto event = reader.next()) {
      if (event->kind != ddltool::lsp::FrameReader::Event::Kind::body)
        fail("a frame the server sent is malformed", event->text);
      Json message = Json::parse(event->text, nullptr, false);
      if (message.is_discarded() || !message.is_object() || message.value("jsonrpc", "") != "2.0")
        fail("not a JSON-RPC message", event->text);
      if (message.contains("method")) continue;  // a notification
      if (!message.contains("id") || (message.contains("result") == message.contains("error")))
        fail("a reply without an id, or with both or neither of result and error", event->text);
      const Json& id = message["id"];
      if (id.is_null() || !counting) continue;  // a fault in the framing or the JSON
      if (!waiting.erase(id.dump())) fail("a reply to no request, or a second one", event->text);
    }
    if (reader.held() != 0) fail("a partial frame", output);
  }
};

// The server reads a body as the JSON library reads it: the same value, or refused alike.
void check_read(const std::string& body) {
  const ddltool::lsp::BodyShape shape = ddltool::lsp::shape_of(body);
  if (shape.too_deep) return;  // refused before it is read
  const Json whole = Json::parse(body, nullptr, false);
  const Json read = ddltool::lsp::parse_body(std::string(body), shape);
  if (read.is_discarded() != whole.is_discarded() || (!whole.is_discarded() && read != whole))
    fail("a body is read otherwise than the JSON library reads it", body.substr(0, 300));
}

// The bytes themselves as a body, and a body whose text is the bytes over and over, past the
// length read in pieces.
void check_reading(const std::string& bytes) {
  if (bytes.empty()) return;
  check_read(bytes);
  std::string text;
  while (text.size() < ddltool::lsp::kLongLiteral + 2 * ddltool::lsp::kLiteralPiece)
    text += bytes;
  check_read(R"({"params":{"text":")" + text + R"("},"after":["a",1]})");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  ddltool::lsp::Server server(ddltool::lsp::Limits{1 << 16, 1 << 14, 1 << 15});
  Check check;
  const std::string uri = "file:///f.ddl";
  int next_id = 0;
  auto send = [&](const Json& message) {
    if (message.contains("id")) check.waiting.insert(message["id"].dump());
    check.replies(server.receive(
        ddltool::lsp::frame(message.dump(-1, ' ', false, Json::error_handler_t::replace))));
  };
  Json offer = in.byte() % 2 ? Json::array({"utf-8"}) : Json::array({"utf-16"});
  send({{"jsonrpc", "2.0"},
        {"id", next_id++},
        {"method", "initialize"},
        {"params", {{"capabilities", {{"general", {{"positionEncodings", offer}}}}}}}});
  int version = 0;
  auto position = [&in] { return Json{{"line", in.byte() % 8}, {"character", in.byte() % 48}}; };
  while (!in.done() && !server.finished()) {
    switch (in.byte() % 8) {
      case 0:
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didOpen"},
              {"params",
               {{"textDocument",
                 {{"uri", uri},
                  {"languageId", "ddl"},
                  {"version", ++version},
                  {"text", in.bytes(255)}}}}}});
        break;
      case 1:
      case 2: {
        Json change = {{"text", in.bytes(32)}};
        change["range"] = {{"start", position()}, {"end", position()}};
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params",
               {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                {"contentChanges", Json::array({change})}}}});
        break;
      }
      case 3:
      case 4: {
        const char* method = kMethods[in.byte() % std::size(kMethods)];
        Json params = {{"textDocument", {{"uri", uri}}},
                       {"position", position()},
                       {"newName", in.bytes(8)},
                       {"query", in.bytes(4)},
                       {"range", {{"start", position()}, {"end", position()}}},
                       {"context", {{"includeDeclaration", true}, {"diagnostics", Json::array()}}}};
        send({{"jsonrpc", "2.0"}, {"id", next_id++}, {"method", method}, {"params", params}});
        break;
      }
      case 5: {
        // A request and its cancellation in one piece: answered once, as cancelled or not.
        std::string both =
            ddltool::lsp::frame(
                Json{{"jsonrpc", "2.0"},
                     {"id", next_id},
                     {"method", kMethods[0]},
                     {"params", {{"textDocument", {{"uri", uri}}}, {"position", position()}}}}
                    .dump()) +
            ddltool::lsp::frame(Json{
                {"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", next_id}}}}
                                    .dump());
        check.waiting.insert(Json(next_id++).dump());
        check.replies(server.receive(both));
        break;
      }
      case 6: {
        check.counting = false;
        const std::string bytes = in.bytes(64);
        check.replies(server.receive(bytes));
        check_reading(bytes);
        break;
      }
      case 7:
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didClose"},
              {"params", {{"textDocument", {{"uri", uri}}}}}});
        break;
    }
  }
  return 0;
}
