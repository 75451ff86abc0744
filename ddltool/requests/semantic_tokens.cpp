// Semantic tokens: every keyword, type, number and comment of a document, and each name as
// what it names (a record, a field, the prefix), in the legend announced with the capability.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"

namespace ddltool::lsp {

namespace {

// The semantic token types, in the order of the legend the server announces.
enum TokenClass { kKeyword, kType, kStruct, kProperty, kNumber, kComment, kNamespace };
constexpr std::array<std::string_view, 7> kTokenTypes = {
    "keyword", "type", "struct", "property", "number", "comment", "namespace"};
static_assert(kTokenTypes.size() == kNamespace + 1);

// A token's type in the legend, from the language's class of its kind; names are typed by
// what they name, below.
std::optional<TokenClass> class_of(const ddl::Lexeme& token) {
  switch (ddl::TOKEN_CLASSES[token.kind]) {
    case ddl::TokenClass::keyword: return kKeyword;
    case ddl::TokenClass::type: return kType;
    case ddl::TokenClass::constant: return kNumber;
    case ddl::TokenClass::comment: return kComment;
    default: return std::nullopt;
  }
}

// The tokens are written as text, a piece at a time, five numbers each: a source at the
// limits has about a million of them.
void semantic_tokens(Session& session, const DocumentParams& p, TextReply& reply) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  // What each name is, by where it begins.
  std::vector<std::pair<std::uint32_t, TokenClass>> names;
  names.reserve(a.records.size() + a.fields.size() + 2 * a.connections.size() + 1);
  for (const ddl::Record& r : a.records)
    names.push_back({r.name_span.begin, kStruct});
  for (const ddl::Field& f : a.fields)
    names.push_back({f.name_span.begin, kProperty});
  for (const ddl::Connection& c : a.connections) {
    names.push_back({c.member_span.begin, kStruct});
    if (!c.key_span.empty()) names.push_back({c.key_span.begin, kProperty});
  }
  if (!a.prefix_span.empty()) names.push_back({a.prefix_span.begin, kNamespace});
  std::sort(names.begin(), names.end());
  reply.send([&](JsonText& out) {
    LineIndex::Walker at(document.lines, session.encoding);
    Position previous;
    bool first = true;
    auto emit = [&](Position start, std::uint32_t length, TokenClass type) {
      if (length == 0) return;
      const std::uint32_t line_delta = start.line - previous.line;
      out.raw(first ? "" : ",");
      first = false;
      out.number(line_delta);
      out.raw(",");
      out.number(line_delta ? start.character : start.character - previous.character);
      out.raw(",");
      out.number(length);
      out.raw(",");
      out.number(static_cast<std::uint32_t>(type));
      out.raw(",0");
      previous = start;
    };
    out.raw(R"({"data":[)");
    // The names and the tokens both follow the source: one walk over each.
    auto name = names.begin();
    for (const ddl::Lexeme& token : a.tokens) {
      if (token.kind == ddl::TK_EOF) break;
      std::optional<TokenClass> type = class_of(token);
      if (token.kind == ddl::TK_IDENT) {
        while (name != names.end() && name->first < token.offset)
          ++name;
        if (name != names.end() && name->first == token.offset) type = name->second;
      }
      if (!type) continue;
      const Position start = at.position(token.offset);
      const Position end = at.position(token.end());
      if (start.line == end.line) {
        emit(start, end.character - start.character, *type);
        continue;
      }
      // A token over several lines (a comment) is given line by line.
      for (std::uint32_t line = start.line; line <= end.line; ++line) {
        const Position from = line == start.line ? start : Position{line, 0};
        const std::uint32_t to =
            line == end.line
                ? end.character
                : document.lines
                      .position(document.lines.offset({line, UINT32_MAX}, session.encoding),
                                session.encoding)
                      .character;
        emit(from, to - from.character, *type);
      }
    }
    out.raw("]}");
  });
}

Json semantic_tokens_capability() {
  Json types = Json::array();
  for (std::string_view type : kTokenTypes)
    types.push_back(type);
  return {{"legend", {{"tokenTypes", types}, {"tokenModifiers", Json::array()}}}, {"full", true}};
}

constexpr Method kRequests[] = {
    {"textDocument/semanticTokens/full", nullptr, "semanticTokensProvider",
     semantic_tokens_capability, decoded_text<semantic_tokens>},
};

}  // namespace

std::span<const Method> semantic_token_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
