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

Json document_symbols(Session& session, const DocumentParams& p) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  Json list = Json::array();
  for (const ddl::Record& r : a.records) {
    Json children = Json::array();
    for (const ddl::Field& f : a.fields_of(r))
      children.push_back(
          {{"name", f.name},
           {"detail", field_text(f)},
           {"kind", kSymbolField},
           {"range", range_json(session, document, covering(f.declaration, f.name_span))},
           {"selectionRange", range_json(session, document, f.name_span)}});
    for (const ddl::Connection& c : a.connections_of(r))
      children.push_back(
          {{"name", "connect " + std::string(c.member_name)},
           {"detail", c.key_name.empty() ? std::string() : "key " + std::string(c.key_name)},
           {"kind", kSymbolProperty},
           {"range", range_json(session, document, covering(c.statement, c.member_span))},
           {"selectionRange", range_json(session, document, c.member_span)}});
    list.push_back({{"name", r.name},
                    {"detail", std::to_string(r.size) + " bytes"},
                    {"kind", kSymbolStruct},
                    {"range", range_json(session, document, covering(r.declaration, r.name_span))},
                    {"selectionRange", range_json(session, document, r.name_span)},
                    {"children", children}});
  }
  return list;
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
    {"textDocument/documentSymbol", decoded<document_symbols>, "documentSymbolProvider", provided},
    {"workspace/symbol", decoded<workspace_symbols>, "workspaceSymbolProvider", provided},
};

}  // namespace

std::span<const Method> symbol_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
