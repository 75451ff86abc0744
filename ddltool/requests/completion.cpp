// Completion: the words that may come at the cursor, read off the language's own tables by
// ddl::outline (the statement table run from the statement's start), so that an unfinished
// statement hides nothing declared after it. After "connect", the records the text declares
// but the enclosing one and those it already connects to; after "connect NAME key", NAME's
// fields; elsewhere the keywords that may come.
#include <string>
#include <vector>

#include "dbd/field_types.h"
#include "ddl/outline.h"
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

std::string field_detail(const ddl::OutlineField& f) {
  std::string text = f.key ? "key " : "";
  text += dbd::FIELD_TYPES[f.type].keywords;
  text += " " + std::string(f.name);
  if (!f.dimension.empty() && f.dimension != "1") text += "[" + std::string(f.dimension) + "]";
  return text;
}

// The records a "connect" in `owner` may name: every named record of the text but the owner
// and those it connects to in its other statements, each once.
Json member_items(const ddl::Analysis& a, const ddl::Outline& outline) {
  const ddl::NextTokens& next = outline.next;
  const ddl::OutlineRecord* owner =
      next.record >= 0 ? &outline.records[static_cast<std::size_t>(next.record)] : nullptr;
  auto excluded = [&](std::string_view name) {
    if (!owner) return false;
    if (name == owner->name) return true;
    for (const ddl::OutlineConnection& c : owner->connections)
      if (c.member == name && c.statement != next.statement_begin) return true;
    return false;
  };
  Json items = Json::array();
  for (std::size_t i = 0; i < outline.records.size(); ++i) {
    std::string_view name = outline.records[i].name;
    if (name.empty() || excluded(name) || outline.find(name) != &outline.records[i]) continue;
    std::int32_t compiled = a.find_record(name);
    std::string detail = "struct";
    if (compiled >= 0)
      detail +=
          ", " + std::to_string(a.records[static_cast<std::size_t>(compiled)].size) + " bytes";
    items.push_back(completion_item(name, kCompleteStruct, detail));
  }
  return items;
}

Json completion(Session&, const PositionParams& p) {
  const ddl::Analysis& a = analysis_of(p.document);
  const ddl::Outline outline = ddl::outline(a, p.offset);
  const ddl::NextTokens& next = outline.next;
  if (next.in_comment) return Json::array();
  Json items = Json::array();
  const bool after_connect = !next.statement.empty() && next.statement.back() == ddl::TK_CONNECT;
  if (next.kinds.test(ddl::TK_IDENT) && after_connect)
    return {{"isIncomplete", false}, {"items", member_items(a, outline)}};
  if (next.kinds.test(ddl::TK_IDENT) && !next.member.empty()) {
    if (const ddl::OutlineRecord* member = outline.find(next.member))
      for (const ddl::OutlineField& f : member->fields)
        items.push_back(completion_item(f.name, kCompleteField, field_detail(f)));
    return {{"isIncomplete", false}, {"items", items}};
  }
  for (std::size_t kind = ddl::TK_PREFIX; kind <= ddl::LAST_KEYWORD; ++kind)
    if (next.kinds.test(kind))
      items.push_back(completion_item(ddl::KEYWORDS[kind - ddl::TK_PREFIX], kCompleteKeyword));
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
