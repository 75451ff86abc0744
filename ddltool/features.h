// What the server offers on the open documents: each request of the protocol that reads a
// source has a handler in the file of its family (requests/), listed with the capability that
// announces it; the server's core (server.cpp) owns the wire, the lifecycle and the document
// changes, and asks this unit for the diagnostics to publish after a change.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ddltool/documents.h"
#include "ddltool/positions.h"
#include "ddltool/requests/json_text.h"
#include "io/console.h"

namespace ddltool::lsp {

using Json = nlohmann::json;

// Parameters that do not say what the method needs: the reply is an InvalidParams error.
struct InvalidParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A request that is understood but refused (a rename to a keyword): the reply is an error
// with this message, which editors show to the user.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A request on a text the server no longer holds as the editor does (a change it could not
// apply), or on a version that is gone: the reply is the protocol's "content modified" error,
// which clients take as a reason to ask again later rather than as a fault.
struct ContentModified : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Session {
  explicit Session(std::size_t max_document, std::size_t max_total)
      : documents(max_document, max_total) {}
  DocumentStore documents;
  Encoding encoding = Encoding::utf16;
  // Hovers in Markdown, unless the client puts another format first.
  bool markdown_hover = true;
};

// The capabilities answered to initialize, besides the position encoding and the document
// synchronisation that the core fills in.
Json feature_capabilities();

using Handler = Json (*)(Session& session, const Json& params);
// A handler that writes its result as JSON text, in pieces, to the reply it is given: for a
// result that grows with the source (an outline, the semantic tokens, a lens for every
// record), which as the JSON library's objects, or as one string, would cost many times the
// source. It throws, as a handler does, before it sends anything.
using TextHandler = void (*)(Session& session, const Json& params, TextReply& reply);
struct Method {
  std::string_view name;
  Handler handler;  // nullptr where text_handler answers
  // The member of the capabilities that announces the request, and its value; none where
  // another request of its family announces both.
  std::string_view capability = {};
  Json (*announce)() = nullptr;
  TextHandler text_handler = nullptr;
};
// Writes to `out` the framed textDocument/publishDiagnostics notification for the document as
// it is: the compiler's diagnostics and the header hazards.
void publish_diagnostics(Session& session, Document& document, io::Console& out);

// Every request that a feature answers.
std::span<const Method> feature_requests();

// Helpers the handlers share: a member of params that must be there, with the type asked.
const Json& member(const Json& object, std::string_view name);
std::string string_member(const Json& object, std::string_view name);
// The same, moved out of the message rather than copied (a document's text).
std::string take_string_member(Json& object, std::string_view name);
Position position_member(const Json& object, std::string_view name);

}  // namespace ddltool::lsp
