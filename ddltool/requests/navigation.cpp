// Hover, definition and references: what the name at the cursor is, where it is declared,
// and everywhere it is named.
#include <string>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

using ddl::Span;

std::string with_description(std::string text, const std::string& description) {
  if (!description.empty()) text += "\n\n---\n\n" + description;
  return text;
}

std::string record_hover(const ddl::Analysis& a, std::uint32_t index) {
  const ddl::Record& r = a.records[index];
  std::string text = "**struct " + std::string(r.name) + "**: " + std::to_string(r.size) +
                     " bytes, record number " + std::to_string(r.number) + "\n\n";
  if (r.field_count > 0) {
    text += "| offset | size | field |\n|---:|---:|---|\n";
    for (const ddl::Field& f : a.fields_of(r))
      text += "| " + std::to_string(f.offset) + " | " + std::to_string(f.size) + " | `" +
              field_text(f) + "` |\n";
  } else {
    text += "no fields\n";
  }
  std::string owners, members;
  for (const ddl::Connection& c : a.connections) {
    if (c.member_name == r.name) {
      owners += owners.empty() ? "" : ", ";
      owners += a.records[c.owner].name;
    }
    if (c.owner == index) {
      members += members.empty() ? "" : ", ";
      members += c.member_name;
      if (!c.key_name.empty()) members += " (key " + std::string(c.key_name) + ")";
    }
  }
  text += "\nowners: " + (owners.empty() ? std::string("none") : owners);
  text += "\n\nmembers: " + (members.empty() ? std::string("none") : members);
  return with_description(text, a.description(r));
}

std::string field_facts(const ddl::Field& f) {
  std::string text = "offset " + std::to_string(f.offset) + ", size " + std::to_string(f.size) +
                     " bytes, dimension " + std::to_string(f.dimension);
  if (f.key) text += ", key number " + std::to_string(f.key_number);
  return text;
}

std::string field_hover(const ddl::Analysis& a, std::uint32_t index) {
  const ddl::Field& f = a.fields[index];
  std::string text = "`" + field_text(f) + "` in struct " + std::string(a.records[f.record].name) +
                     "\n\n" + field_facts(f);
  return with_description(text, a.description(f));
}

std::string connection_hover(const ddl::Analysis& a, std::uint32_t index) {
  const ddl::Connection& c = a.connections[index];
  std::string text = "**connect " + std::string(c.member_name);
  if (!c.key_name.empty()) text += " key " + std::string(c.key_name);
  text += "** in struct " + std::string(a.records[c.owner].name) + "\n\n";
  std::int32_t member = a.find_record(c.member_name);
  if (member < 0) return text + "record " + std::string(c.member_name) + " does not exist";
  const ddl::Record& m = a.records[static_cast<std::size_t>(member)];
  text += "member: struct " + std::string(m.name) + ", " + std::to_string(m.size) + " bytes";
  if (c.key_name.empty()) return text;
  std::int32_t key = field_named(a, member, c.key_name);
  if (key < 0) return text + "\n\nkey field " + std::string(c.key_name) + " not found";
  const ddl::Field& f = a.fields[static_cast<std::size_t>(key)];
  return text + "\n\nkey field: `" + field_text(f) + "`, " + field_facts(f);
}

Json hover(Session& session, const PositionParams& p) {
  const ddl::Analysis& a = analysis_of(p.document);
  Target t = target_at(a, p.offset);
  std::string text;
  switch (t.kind) {
    case Target::Kind::none: return nullptr;
    case Target::Kind::record: text = record_hover(a, t.index); break;
    case Target::Kind::field: text = field_hover(a, t.index); break;
    case Target::Kind::member:
    case Target::Kind::key: text = connection_hover(a, t.index); break;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range", range_json(session, p.document, t.span)}};
}

Json definition(Session& session, const PositionParams& p) {
  const ddl::Analysis& a = analysis_of(p.document);
  Entity e = entity_of(a, target_at(a, p.offset));
  if (!e.found()) return nullptr;
  Span span = e.field < 0 ? a.records[static_cast<std::size_t>(e.record)].name_span
                          : a.fields[static_cast<std::size_t>(e.field)].name_span;
  return location_json(session, p.document, span);
}

Json references(Session& session, const ReferenceParams& p) {
  const ddl::Analysis& a = analysis_of(p.at.document);
  Entity e = entity_of(a, target_at(a, p.at.offset));
  Json list = Json::array();
  if (!e.found()) return list;
  std::vector<Span> spans = occurrences(a, e);
  for (std::size_t i = p.include_declaration ? 0 : 1; i < spans.size(); ++i)
    list.push_back(location_json(session, p.at.document, spans[i]));
  return list;
}

constexpr Method kRequests[] = {
    {"textDocument/hover", decoded<hover>, "hoverProvider", provided},
    {"textDocument/definition", decoded<definition>, "definitionProvider", provided},
    {"textDocument/references", decoded<references>, "referencesProvider", provided},
};

}  // namespace

std::span<const Method> navigation_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
