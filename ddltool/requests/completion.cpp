// Completion: the words that may come at the cursor, from the tokens before it.
#include <string>
#include <vector>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

// The protocol's numbers for the kinds of completion items.
enum CompletionKind { kCompleteField = 5, kCompleteKeyword = 14, kCompleteStruct = 22 };

Json completion_item(std::string_view label, int kind, std::string detail = {}) {
  Json item = {{"label", label}, {"kind", kind}};
  if (!detail.empty()) item["detail"] = detail;
  return item;
}

Json completion(Session&, const PositionParams& p) {
  const ddl::Analysis& a = analysis_of(p.document);
  const std::uint32_t offset = p.offset;
  // The tokens before the cursor, without comments and without the word being typed.
  std::vector<const ddl::Lexeme*> before;
  int depth = 0;
  for (const ddl::Lexeme& token : a.tokens) {
    if (token.kind == ddl::TK_EOF || token.offset >= offset) break;
    if (token.kind == ddl::TK_COMMENT) {
      if (offset < token.end() || (token.unterminated() && offset == token.end()))
        return Json::array();  // inside a comment
      continue;
    }
    if (token.end() >= offset && token.kind != ddl::TK_SEMICOLON && token.kind != ddl::TK_LBRACE &&
        token.kind != ddl::TK_RBRACE)
      break;  // the word being typed
    if (token.kind == ddl::TK_LBRACE) depth = 1;
    if (token.kind == ddl::TK_RBRACE) depth = 0;
    before.push_back(&token);
  }
  auto kind_back = [&before](std::size_t n) {
    return before.size() > n ? before[before.size() - 1 - n]->kind : ddl::TK_NONE;
  };
  Json items = Json::array();
  auto add_keywords = [&items](std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
      items.push_back(completion_item(word, kCompleteKeyword));
  };
  const ddl::Token last = kind_back(0);
  if (last == ddl::TK_CONNECT) {
    for (const ddl::Record& r : a.records)
      items.push_back(
          completion_item(r.name, kCompleteStruct, "struct, " + std::to_string(r.size) + " bytes"));
  } else if (last == ddl::TK_KEY && kind_back(1) == ddl::TK_IDENT &&
             kind_back(2) == ddl::TK_CONNECT) {
    std::int32_t member = a.find_record(a.text(*before[before.size() - 2]));
    if (member >= 0)
      for (const ddl::Field& f : a.fields_of(a.records[static_cast<std::size_t>(member)]))
        items.push_back(completion_item(f.name, kCompleteField, field_text(f)));
  } else if (last == ddl::TK_KEY) {
    add_keywords({"unsigned", "char", "int", "short", "long", "float", "double"});
  } else if (last == ddl::TK_UNSIGNED) {
    add_keywords({"char", "int", "short", "long"});
  } else if (depth > 0 && (last == ddl::TK_LBRACE || last == ddl::TK_SEMICOLON)) {
    add_keywords({"key", "connect", "unsigned", "char", "int", "short", "long", "float", "double"});
  } else if (depth == 0 && (last == ddl::TK_NONE || last == ddl::TK_SEMICOLON)) {
    if (before.empty()) add_keywords({"prefix"});
    add_keywords({"struct"});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

Json completion_capability() {
  return {{"triggerCharacters", Json::array({" "})}};
}

constexpr Method kRequests[] = {
    {"textDocument/completion", decoded<completion>, "completionProvider", completion_capability},
};

}  // namespace

std::span<const Method> completion_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
