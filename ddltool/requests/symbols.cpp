// The symbols: a document's records with their fields and connections as an outline, and the
// records and fields of every open document whose names hold a query.
#include <algorithm>
#include <cctype>
#include <string>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

using ddl::Span;

// The protocol's numbers for the kinds of symbols.
enum SymbolKind { kSymbolField = 8, kSymbolProperty = 7, kSymbolStruct = 23 };

// A workspace symbol query on a large schema gives at most this many.
constexpr std::size_t kMaxWorkspaceSymbols = 1000;

// A symbol's members but its range, which follows its children (when it has any), so that the
// walker is asked for positions in the order they stand in the source. Returns where the range
// begins.
Position write_symbol_head(JsonText& out, LineIndex::Walker& at, std::string_view name,
                           std::string_view detail, SymbolKind kind, Span range, Span selection) {
  const Position begin = at.position(range.begin);
  const Position name_begin = at.position(selection.begin);
  const Position name_end = at.position(selection.end);
  out.raw(R"({"name":)");
  out.string(name);
  out.raw(R"(,"detail":)");
  out.string(detail);
  out.raw(R"(,"kind":)");
  out.number(static_cast<std::uint64_t>(kind));
  out.raw(R"(,"selectionRange":)");
  out.range(name_begin, name_end);
  return begin;
}

void write_range_and_close(JsonText& out, LineIndex::Walker& at, Position begin, Span range) {
  out.raw(R"(,"range":)");
  out.range(begin, at.position(range.end));
  out.raw("}");
}

// The outline is written as text, a piece at a time: a schema at the format's limits has
// 65,535 records, and their symbols as the JSON library's objects cost over a hundred times
// the source.
void document_symbols(Session& session, const DocumentParams& p, TextReply& reply) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  reply.send([&](JsonText& out) {
    LineIndex::Walker at(document.lines, session.encoding);
    std::string text, detail;
    out.raw("[");
    for (const ddl::Record& r : a.records) {
      if (&r != a.records.data()) out.raw(",");
      text = std::to_string(r.size) + " bytes";
      const Span record_range = covering(r.declaration, r.name_span);
      const Position record_begin =
          write_symbol_head(out, at, r.name, text, kSymbolStruct, record_range, r.name_span);
      out.raw(R"(,"children":[)");
      bool first = true;
      for (const ddl::Field& f : a.fields_of(r)) {
        if (!first) out.raw(",");
        first = false;
        const Span range = covering(f.declaration, f.name_span);
        const Position begin =
            write_symbol_head(out, at, f.name, field_text(f), kSymbolField, range, f.name_span);
        write_range_and_close(out, at, begin, range);
      }
      for (const ddl::Connection& c : a.connections_of(r)) {
        if (!first) out.raw(",");
        first = false;
        text = "connect ";
        text += c.member_name;
        detail.clear();
        if (!c.key_name.empty()) (detail = "key ") += c.key_name;
        const Span range = covering(c.statement, c.member_span);
        const Position begin =
            write_symbol_head(out, at, text, detail, kSymbolProperty, range, c.member_span);
        write_range_and_close(out, at, begin, range);
      }
      out.raw("]");
      write_range_and_close(out, at, record_begin, record_range);
    }
    out.raw("]");
  });
}

bool matches_query(std::string_view name, std::string_view query) {
  if (query.empty()) return true;
  auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  return std::search(name.begin(), name.end(), query.begin(), query.end(),
                     [&lower](char x, char y) { return lower(x) == lower(y); }) != name.end();
}

Json workspace_symbols(Session& session, const QueryParams& p) {
  Json list = Json::array();
  for (const auto& [uri, held] : session.documents.all()) {
    if (held.out_of_step) continue;
    Document& document = *session.documents.find(uri);
    const ddl::Analysis& a = analysis_of(document);
    auto add = [&](std::string_view name, int kind, Span span, std::string_view container) {
      if (list.size() >= kMaxWorkspaceSymbols || !matches_query(name, p.query)) return;
      Json symbol = {
          {"name", name}, {"kind", kind}, {"location", location_json(session, document, span)}};
      if (!container.empty()) symbol["containerName"] = container;
      list.push_back(std::move(symbol));
    };
    for (const ddl::Record& r : a.records) {
      add(r.name, kSymbolStruct, r.name_span, {});
      for (const ddl::Field& f : a.fields_of(r))
        add(f.name, kSymbolField, f.name_span, r.name);
    }
  }
  return list;
}

constexpr Method kRequests[] = {
    {"textDocument/documentSymbol", nullptr, "documentSymbolProvider", provided,
     decoded_text<document_symbols>},
    {"workspace/symbol", decoded<workspace_symbols>, "workspaceSymbolProvider", provided},
};

}  // namespace

std::span<const Method> symbol_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
