// What every request handler shares: its parameters decoded once into a typed struct (the
// document resolved, the position turned into an offset), the analysis of the document's
// current text, and the ranges and locations of the replies.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ddl/analysis.h"
#include "ddltool/features.h"

namespace ddltool::lsp {

// No editor could show the diagnostics of a source usefully by the ten thousand: at most this
// many are published (`check` prints as many a file), and the analysis keeps no more of the
// compiler's than that, counting the rest.
constexpr std::size_t kMaxPublished = 1000;

// The analysis of the document's text, made when the text has changed since.
const ddl::Analysis& analysis_of(Document& document);
// For each record of that analysis, the connections whose member it is (by the record the
// member's name finds: the first of records that share a name), counted once per analysis.
std::span<const std::uint32_t> owner_counts(Document& document);

// The parameters of each kind of request. Each `from` reads the JSON in the order the members
// are listed and throws InvalidParams at the first that is missing or of the wrong type.
struct DocumentParams {  // textDocument
  Document& document;
  static DocumentParams from(Session& session, const Json& params);
};

struct PositionParams {  // textDocument, position
  Document& document;
  std::uint32_t offset;
  static PositionParams from(Session& session, const Json& params);
};

struct ReferenceParams {  // textDocument, position, context.includeDeclaration (true if absent)
  PositionParams at;
  bool include_declaration;
  static ReferenceParams from(Session& session, const Json& params);
};

struct RenameParams {  // textDocument, position, newName
  PositionParams at;
  std::string new_name;
  static RenameParams from(Session& session, const Json& params);
};

struct RangeParams {  // textDocument, range.start, range.end
  Document& document;
  std::uint32_t from_offset;
  std::uint32_t to_offset;
  static RangeParams from(Session& session, const Json& params);
};

struct QueryParams {  // query
  std::string query;
  static QueryParams from(Session& session, const Json& params);
};

// A handler over typed parameters as a row of the request table: `decoded<hover>` reads the
// JSON into hover's parameter struct, then calls it.
template <class Handler>
struct ParamsOf;
template <class P>
struct ParamsOf<Json (*)(Session&, const P&)> {
  using type = P;
};
template <class P>
struct ParamsOf<void (*)(Session&, const P&, TextReply&)> {
  using type = P;
};
template <auto typed>
Json decoded(Session& session, const Json& params) {
  return typed(session, ParamsOf<decltype(typed)>::type::from(session, params));
}
// The same for a handler that writes its result as JSON text.
template <auto typed>
void decoded_text(Session& session, const Json& params, TextReply& reply) {
  typed(session, ParamsOf<decltype(typed)>::type::from(session, params), reply);
}

// Positions, ranges and locations in the session's encoding.
Json position_json(const Session& session, const Document& document, std::uint32_t offset);
Json range_json(const Session& session, const Document& document, ddl::Span span);
Json location_json(const Session& session, const Document& document, ddl::Span span);

}  // namespace ddltool::lsp
