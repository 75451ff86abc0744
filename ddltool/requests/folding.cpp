// Folding ranges: each record declaration and each comment that spans several lines.
#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"

namespace ddltool::lsp {

namespace {

// Records come first and comments after, so the list is grouped by kind rather than in source
// order; anything that starts and ends on the same line yields no range.
Json folding_ranges(Session& session, const DocumentParams& p) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  Json list = Json::array();
  auto line = [&](std::uint32_t offset) {
    return document.lines.position(offset, session.encoding).line;
  };
  for (const ddl::Record& r : a.records) {
    if (r.declaration.empty()) continue;
    // The last line is taken at end - 1, the last byte inside the declaration, so a span ending
    // just past a newline does not reach the next line; the empty check above keeps end - 1 from
    // wrapping.
    std::uint32_t first = line(r.declaration.begin), last = line(r.declaration.end - 1);
    if (last > first) list.push_back({{"startLine", first}, {"endLine", last}});
  }
  for (const ddl::Lexeme& token : a.tokens) {
    if (token.kind != ddl::TK_COMMENT) continue;
    std::uint32_t first = line(token.offset), last = line(token.end() - 1);
    if (last > first)
      list.push_back({{"startLine", first}, {"endLine", last}, {"kind", "comment"}});
  }
  return list;
}

constexpr Method kRequests[] = {
    {"textDocument/foldingRange", decoded<folding_ranges>, "foldingRangeProvider", provided},
};

}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const Method> folding_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
