// The server's core. A message is checked as JSON-RPC, then by the lifecycle (nothing but
// initialize before initialize, nothing but exit after shutdown), then handed to the
// document store or to its feature. Every request gets exactly one reply; a fault in one
// message never ends the server.
#include "ddltool/server.h"

#include <cassert>
#include <cerrno>
#include <new>
#include <set>
#include <vector>

#include "ddltool/features.h"
#include "ddltool/framing.h"
#include "ddltool/message.h"

namespace ddltool::lsp {

namespace {

// The protocol's error codes.
enum ErrorCode {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestFailed = -32803,
  kRequestCancelled = -32800,
  kContentModified = -32801,
};

enum class Phase { waiting, running, shut_down, exited };

}  // namespace

struct Server::State {
  explicit State(Limits limits)
      : limits(limits),
        reader(limits.max_message),
        session(limits.max_document, limits.max_total) {}

  Limits limits;
  FrameReader reader;
  Session session;
  Phase phase = Phase::waiting;
  bool shutdown_received = false;
  io::Console* out = nullptr;       // where the messages go while a batch is answered
  std::set<std::string> cancelled;  // ids (as JSON text) cancelled within the current batch
  std::set<std::string> stale;      // documents whose diagnostics are still to be published

  void send(const Json& message) {
    std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    out->write(frame_header(body.size()));
    out->write(body);
  }
  // The messages are built member by member: a braced list would copy the result.
  void reply(const Json& id, Json result) {
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["result"] = std::move(result);
    send(message);
  }
  // A result written as JSON text by its handler, counted first for the message's header,
  // then written after the message's head a piece at a time.
  struct Streamed final : TextReply {
    State& state;
    const Json& id;
    bool sent = false;
    Streamed(State& state, const Json& id) : state(state), id(id) {}
    void send(const std::function<void(JsonText&)>& body) override {
      JsonText counted;
      body(counted);
      std::string head = R"({"id":)";
      head += id.dump(-1, ' ', false, Json::error_handler_t::replace);
      head += R"(,"jsonrpc":"2.0","result":)";
      io::Console& out = *state.out;
      out.write(frame_header(head.size() + counted.size() + 1));
      out.write(head);
      JsonText written(out);
      body(written);
      out.write("}");
      sent = true;
      // A body that wrote other bytes the second time has broken the frame: a fault of the
      // server's own, which the tests catch.
      assert(written.size() == counted.size());
    }
  };
  void reply_text(const Json& id, TextHandler handler, const Json& params) {
    Streamed reply(*this, id);
    handler(session, params, reply);
    if (!reply.sent) this->reply(id, nullptr);
  }
  void fail(const Json& id, int code, std::string_view message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }
  void notify(std::string_view method, Json params) {
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["method"] = method;
    message["params"] = std::move(params);
    send(message);
  }
  void show_error(const std::string& text) {
    notify("window/showMessage", {{"type", 1}, {"message", text}});
  }

  void take(std::string body);
  void request(const Json& id, const std::string& method, const Json& params);
  void notification(const std::string& method, Json& params);
  Json initialize(const Json& params);
  void did_open(Json& params);
  void did_change(Json& params);
  void did_close(const Json& params);
  void publish_stale();
};

Json Server::State::initialize(const Json& params) {
  if (!params.is_object()) throw InvalidParams("initialize needs an object of params");
  session.encoding = Encoding::utf16;
  const Json* offered = nullptr;
  if (auto general = params.find("capabilities"); general != params.end() && general->is_object())
    if (auto g = general->find("general"); g != general->end() && g->is_object())
      if (auto e = g->find("positionEncodings"); e != g->end() && e->is_array()) offered = &*e;
  if (offered)
    for (const Json& name : *offered)
      if (name == "utf-8") session.encoding = Encoding::utf8;
  // The hover's format: Markdown unless the client lists formats and Markdown is not first.
  session.markdown_hover = true;
  const Json* formats = nullptr;
  if (auto general = params.find("capabilities"); general != params.end() && general->is_object())
    if (auto t = general->find("textDocument"); t != general->end() && t->is_object())
      if (auto h = t->find("hover"); h != t->end() && h->is_object())
        if (auto f = h->find("contentFormat"); f != h->end() && f->is_array()) formats = &*f;
  if (formats && !formats->empty()) session.markdown_hover = (*formats)[0] == "markdown";
  Json capabilities = feature_capabilities();
  capabilities["positionEncoding"] = session.encoding == Encoding::utf8 ? "utf-8" : "utf-16";
  capabilities["textDocumentSync"] = {{"openClose", true}, {"change", 2}};
  phase = Phase::running;
  return {{"capabilities", capabilities}, {"serverInfo", {{"name", "DDLTOOL"}}}};
}

void Server::State::did_open(Json& params) {
  member(params, "textDocument");
  Json& item = params.at("textDocument");
  std::string uri = string_member(item, "uri");
  const Json& version = member(item, "version");
  if (!version.is_number_integer()) throw InvalidParams("version is not an integer");
  // The text moves from the message into the store: an open source is held once.
  switch (
      session.documents.open(uri, take_string_member(item, "text"), version.get<std::int64_t>())) {
    case DocumentStore::Result::ok: stale.insert(uri); return;
    default:
      show_error(uri + ": larger than " + std::to_string(limits.max_document) +
                 " bytes, or more than the server holds open; it is not analysed");
      return;
  }
}

void Server::State::did_change(Json& params) {
  const Json& item = member(params, "textDocument");
  std::string uri = string_member(item, "uri");
  const Json& version = member(item, "version");
  if (!version.is_number_integer()) throw InvalidParams("version is not an integer");
  member(params, "contentChanges");
  Json& list = params.at("contentChanges");
  if (!list.is_array()) throw InvalidParams("contentChanges is not an array");
  std::vector<Change> changes;
  for (Json& entry : list) {
    Change change;
    // The text moves from the message into the change: a whole new text is held once.
    change.text = take_string_member(entry, "text");
    if (entry.contains("range")) {
      const Json& range = member(entry, "range");
      change.whole = false;
      change.start = position_member(range, "start");
      change.end = position_member(range, "end");
    }
    changes.push_back(std::move(change));
  }
  switch (session.documents.change(uri, version.get<std::int64_t>(), std::move(changes),
                                   session.encoding)) {
    case DocumentStore::Result::ok: stale.insert(uri); return;
    case DocumentStore::Result::unknown:
      return;  // a change to a document that is not open (or was refused) is ignored
    case DocumentStore::Result::bad_range:
      // The editor's text and the server's now differ: the diagnostics published go, and
      // nothing more is said of the document until it is opened again or sent whole.
      stale.erase(uri);
      notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
      show_error(uri +
                 ": a change could not be applied (its range ends before it starts or lies "
                 "past the text); the server no longer holds the text the editor does, and "
                 "gives no diagnostics or answers for it until it is reopened or sent whole");
      return;
    case DocumentStore::Result::ignored: return;  // still out of step, as the client was told
    case DocumentStore::Result::too_large:
      // The server can no longer follow the editor's text: it lets the document go.
      session.documents.close(uri);
      stale.erase(uri);
      notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
      show_error(uri + ": grew beyond " + std::to_string(limits.max_document) +
                 " bytes (or beyond what the server holds open); it is no longer analysed");
      return;
  }
}

void Server::State::did_close(const Json& params) {
  std::string uri = string_member(member(params, "textDocument"), "uri");
  if (!session.documents.find(uri)) return;
  session.documents.close(uri);
  stale.erase(uri);
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
}

void Server::State::publish_stale() {
  for (const std::string& uri : stale)
    if (Document* document = session.documents.find(uri); document && !document->out_of_step)
      publish_diagnostics(session, *document, *out);
  stale.clear();
}

void Server::State::request(const Json& id, const std::string& method, const Json& params) {
  if (phase == Phase::waiting && method != "initialize")
    return fail(id, kServerNotInitialized, "the server is not initialized");
  if (phase == Phase::shut_down) return fail(id, kInvalidRequest, "the server is shut down");
  if (cancelled.count(id.dump())) return fail(id, kRequestCancelled, "cancelled");
  if (method == "initialize") {
    if (phase != Phase::waiting) return fail(id, kInvalidRequest, "already initialized");
    return reply(id, initialize(params));
  }
  if (method == "shutdown") {
    phase = Phase::shut_down;
    shutdown_received = true;
    return reply(id, nullptr);
  }
  for (const Method& feature : feature_requests()) {
    if (feature.name != method) continue;
    if (!params.is_object()) throw InvalidParams("params is not an object");
    if (feature.text_handler) return reply_text(id, feature.text_handler, params);
    return reply(id, feature.handler(session, params));
  }
  fail(id, kMethodNotFound, "unknown method " + method);
}

void Server::State::notification(const std::string& method, Json& params) {
  if (method == "exit") {
    phase = Phase::exited;
    return;
  }
  // Before initialize and after shutdown notifications are dropped.
  if (phase != Phase::running) return;
  if (!params.is_object()) return;
  if (method == "textDocument/didOpen") return did_open(params);
  if (method == "textDocument/didChange") return did_change(params);
  if (method == "textDocument/didClose") return did_close(params);
  // Others ($/cancelRequest was seen before the batch, initialized, $/setTrace, ...) need
  // nothing.
}

void Server::State::take(std::string body) {
  const BodyShape shape = shape_of(body);
  if (shape.too_deep) return fail(nullptr, kParseError, "nested too deeply");
  // The body is used up: a large text in it is decoded into its room, not held twice.
  Json message = parse_body(std::move(body), shape);
  if (message.is_discarded()) return fail(nullptr, kParseError, "malformed JSON");
  if (!message.is_object()) return fail(nullptr, kInvalidRequest, "a message is an object");
  auto id = message.find("id");
  bool is_request = id != message.end();
  if (is_request && !id->is_number_integer() && !id->is_string())
    return fail(nullptr, kInvalidRequest, "id is neither a number nor a string");
  auto method = message.find("method");
  if (method == message.end()) return;  // a reply; the server sends no requests
  const Json& reply_id = is_request ? *id : Json(nullptr);
  if (message.value("jsonrpc", Json()) != "2.0" || !method->is_string()) {
    if (is_request) fail(reply_id, kInvalidRequest, "not a JSON-RPC 2.0 request");
    return;
  }
  Json params = Json::object();
  if (auto given = message.find("params"); given != message.end()) params = std::move(*given);
  std::string name = method->get<std::string>();
  try {
    // Diagnostics of the changes before a request go out before its reply; changes that
    // follow one another without a request between are published once.
    if (is_request && phase == Phase::running) publish_stale();
    if (is_request)
      request(reply_id, name, params);
    else
      notification(name, params);
  } catch (const InvalidParams& fault) {
    if (is_request) fail(reply_id, kInvalidParams, fault.what());
  } catch (const Refused& refusal) {
    if (is_request) fail(reply_id, kRequestFailed, refusal.what());
  } catch (const ContentModified& modified) {
    if (is_request) fail(reply_id, kContentModified, modified.what());
  } catch (const Json::exception& fault) {
    if (is_request) fail(reply_id, kInvalidParams, fault.what());
  } catch (const std::bad_alloc&) {
    if (is_request) fail(reply_id, kInternalError, "out of memory");
  }
}

Server::Server(Limits limits) : state_(std::make_unique<State>(limits)) {}
Server::~Server() = default;

void Server::receive(std::string_view bytes, io::Console& out) {
  State& s = *state_;
  if (s.phase == Phase::exited) return;
  s.out = &out;
  s.reader.feed(bytes);
  std::vector<FrameReader::Event> events;
  while (auto event = s.reader.next())
    events.push_back(std::move(*event));
  // Cancellations first: a request cancelled before it is answered is answered as such.
  for (const FrameReader::Event& event : events) {
    if (event.kind != FrameReader::Event::Kind::body) continue;
    if (event.text.find("$/cancelRequest") == std::string::npos) continue;
    const BodyShape shape = shape_of(event.text);
    if (shape.too_deep) continue;
    Json message = parse_body(std::string(event.text), shape);
    if (message.is_object() && message.value("method", Json()) == "$/cancelRequest" &&
        message.contains("params") && message["params"].is_object() &&
        message["params"].contains("id"))
      s.cancelled.insert(message["params"]["id"].dump());
  }
  for (FrameReader::Event& event : events) {
    if (s.phase == Phase::exited) break;
    if (event.kind == FrameReader::Event::Kind::fault)
      s.fail(nullptr, kParseError, event.text);
    else
      s.take(std::move(event.text));
  }
  s.cancelled.clear();
  if (s.phase != Phase::exited) s.publish_stale();
  s.out = nullptr;
}

std::string Server::receive(std::string_view bytes) {
  io::Console out;
  receive(bytes, out);
  return out.text();
}

void Server::end_of_input() {
  state_->phase = Phase::exited;
}

bool Server::finished() const {
  return state_->phase == Phase::exited;
}

int Server::exit_status() const {
  return state_->shutdown_received ? 0 : 1;
}

int serve(io::FileSystem& fs, int input_fd, io::Console& out, Limits limits) {
  Server server(limits);
  std::vector<char> buffer(std::size_t{1} << 16);
  while (!server.finished()) {
    ssize_t got = fs.read(input_fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      server.end_of_input();
      break;
    }
    server.receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)), out);
    out.flush();
    if (out.error()) break;  // the client went away
  }
  return server.exit_status();
}

}  // namespace ddltool::lsp
