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

Json semantic_tokens(Session& session, const DocumentParams& p) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  // What each name is, by where it begins.
  std::vector<std::pair<std::uint32_t, TokenClass>> names;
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
  std::vector<std::uint32_t> data;
  Position previous;
  auto emit = [&](Position start, std::uint32_t length, TokenClass type) {
    if (length == 0) return;
    std::uint32_t line_delta = start.line - previous.line;
    data.insert(data.end(),
                {line_delta, line_delta ? start.character : start.character - previous.character,
                 length, static_cast<std::uint32_t>(type), 0u});
    previous = start;
  };
  for (const ddl::Lexeme& token : a.tokens) {
    if (token.kind == ddl::TK_EOF) break;
    std::optional<TokenClass> type = class_of(token);
    if (token.kind == ddl::TK_IDENT) {
      auto it = std::lower_bound(names.begin(), names.end(),
                                 std::pair<std::uint32_t, TokenClass>{token.offset, kKeyword});
      if (it != names.end() && it->first == token.offset) type = it->second;
    }
    if (!type) continue;
    // A token over several lines (a comment) is given line by line.
    Position start = document.lines.position(token.offset, session.encoding);
    Position end = document.lines.position(token.end(), session.encoding);
    for (std::uint32_t line = start.line; line <= end.line; ++line) {
      Position from = line == start.line ? start : Position{line, 0};
      std::uint32_t to =
          line == end.line
              ? end.character
              : document.lines
                    .position(document.lines.offset({line, UINT32_MAX}, session.encoding),
                              session.encoding)
                    .character;
      emit(from, to - from.character, *type);
    }
  }
  return {{"data", data}};
}

Json semantic_tokens_capability() {
  Json types = Json::array();
  for (std::string_view type : kTokenTypes)
    types.push_back(type);
  return {{"legend", {{"tokenTypes", types}, {"tokenModifiers", Json::array()}}}, {"full", true}};
}

constexpr Method kRequests[] = {
    {"textDocument/semanticTokens/full", decoded<semantic_tokens>, "semanticTokensProvider",
     semantic_tokens_capability},
};

}  // namespace

std::span<const Method> semantic_token_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
