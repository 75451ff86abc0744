// The decoding of the requests' parameters, once per request, and the analysis that every
// request reads. The members are read in a fixed order, so a request missing several is
// refused for the first.
#include "ddltool/requests/params.h"

#include <memory>
#include <vector>

namespace ddltool::lsp {

struct Analyzed {
  ddl::Analysis analysis;
  std::size_t text_size = 0;          // of the text last analysed
  std::vector<std::uint32_t> owners;  // owner_counts, when counted for this analysis
  bool owners_counted = false;
};

namespace {

// An analysis is not let go for a text this much smaller than the one it was made for.
constexpr std::size_t kKeptRoom = 64 << 10;

Document& document_of(Session& session, const Json& params) {
  std::string uri = string_member(member(params, "textDocument"), "uri");
  Document* document = session.documents.find(uri);
  if (!document) throw InvalidParams("the document is not open: " + uri);
  if (document->out_of_step)
    throw ContentModified(uri +
                          ": the server no longer holds the text the editor does (a change "
                          "could not be applied); reopen the document");
  return *document;
}

std::uint32_t offset_of(const Session& session, const Document& document, const Json& object,
                        std::string_view name) {
  return static_cast<std::uint32_t>(
      document.lines.offset(position_member(object, name), session.encoding));
}

}  // namespace

// The next version is analysed into the last one's room, so that typing in a large source
// neither allocates nor touches fresh memory for its analysis; a text that has shrunk to less
// than half lets that room go first, so the server holds no more than its present text needs.
const ddl::Analysis& analysis_of(Document& document) {
  const std::size_t size = document.text().size();
  if (document.analyzed && document.analyzed->text_size / 2 > size + kKeptRoom)
    document.analyzed.reset();
  if (!document.analyzed) {
    document.analyzed = std::make_shared<Analyzed>();
    // Diagnostics past those published are counted, not kept: a source of nothing but errors
    // costs no more memory than the published ones.
    document.analyzed->analysis.limit = {kMaxPublished, true};
  }
  if (document.analyzed_stale) {
    // The diagnostics are a person's: each mistake once, where it was made, with its notes
    // and fixes; a source has an error exactly when SCHEMAC fails on it.
    ddl::analyze_in_place(document.marked, document.analyzed->analysis, ddl::Audience::person);
    document.analyzed->text_size = size;
    document.analyzed->owners_counted = false;
    document.analyzed_stale = false;
  }
  return document.analyzed->analysis;
}

std::span<const std::uint32_t> owner_counts(Document& document) {
  const ddl::Analysis& a = analysis_of(document);
  Analyzed& held = *document.analyzed;
  if (!held.owners_counted) {
    held.owners.assign(a.records.size(), 0);
    for (const ddl::Connection& c : a.connections)
      if (c.member >= 0) ++held.owners[static_cast<std::size_t>(c.member)];
    // Records that share a name count as the first of them, which the name finds.
    for (std::size_t i = 0; i < a.records.size(); ++i) {
      const std::int32_t named = a.find_record(a.records[i].name);
      if (named >= 0 && static_cast<std::size_t>(named) != i)
        held.owners[i] = held.owners[static_cast<std::size_t>(named)];
    }
    held.owners_counted = true;
  }
  return held.owners;
}

DocumentParams DocumentParams::from(Session& session, const Json& params) {
  return {document_of(session, params)};
}

PositionParams PositionParams::from(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  return {document, offset_of(session, document, params, "position")};
}

ReferenceParams ReferenceParams::from(Session& session, const Json& params) {
  PositionParams at = PositionParams::from(session, params);
  bool declaration = true;
  if (auto context = params.find("context"); context != params.end() && context->is_object())
    declaration = context->value("includeDeclaration", true);
  return {at, declaration};
}

RenameParams RenameParams::from(Session& session, const Json& params) {
  PositionParams at = PositionParams::from(session, params);
  return {at, string_member(params, "newName")};
}

RangeParams RangeParams::from(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const Json& range = member(params, "range");
  const std::uint32_t from_offset = offset_of(session, document, range, "start");
  return {document, from_offset, offset_of(session, document, range, "end")};
}

QueryParams QueryParams::from(Session&, const Json& params) {
  return {string_member(params, "query")};
}

const Json& member(const Json& object, std::string_view name) {
  if (!object.is_object()) throw InvalidParams("expected an object holding " + std::string(name));
  auto it = object.find(name);
  if (it == object.end()) throw InvalidParams("missing " + std::string(name));
  return *it;
}

std::string string_member(const Json& object, std::string_view name) {
  const Json& value = member(object, name);
  if (!value.is_string()) throw InvalidParams(std::string(name) + " is not a string");
  return value.get<std::string>();
}

std::string take_string_member(Json& object, std::string_view name) {
  member(object, name);
  Json& value = object.find(name).value();
  if (!value.is_string()) throw InvalidParams(std::string(name) + " is not a string");
  return std::move(value.get_ref<std::string&>());
}

Position position_member(const Json& object, std::string_view name) {
  const Json& value = member(object, name);
  const Json& line = member(value, "line");
  const Json& character = member(value, "character");
  if (!line.is_number_unsigned() || !character.is_number_unsigned() ||
      line.get<std::uint64_t>() > UINT32_MAX || character.get<std::uint64_t>() > UINT32_MAX)
    throw InvalidParams(std::string(name) + " is not a position");
  return {static_cast<std::uint32_t>(line.get<std::uint64_t>()),
          static_cast<std::uint32_t>(character.get<std::uint64_t>())};
}

Json position_json(const Session& session, const Document& document, std::uint32_t offset) {
  Position p = document.lines.position(offset, session.encoding);
  return {{"line", p.line}, {"character", p.character}};
}

Json range_json(const Session& session, const Document& document, ddl::Span span) {
  return {{"start", position_json(session, document, span.begin)},
          {"end", position_json(session, document, span.end)}};
}

Json location_json(const Session& session, const Document& document, ddl::Span span) {
  return {{"uri", document.uri}, {"range", range_json(session, document, span)}};
}

}  // namespace ddltool::lsp
