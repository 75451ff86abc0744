// The layout in the code: inlay hints (after each field its offset and size, "@12 +4"; after
// each record's name its length) for the range the editor shows, and code lenses (above each
// record its size, owners and members, and its references, which the client lists with the
// references request). Both read the analysis the other requests read; hints look up the
// declarations in the range by their order in the source, and lenses count every record's
// owners in one pass over the connections, so neither grows with the schema times itself.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"

namespace ddltool::lsp {

namespace {

// The command a reference lens runs in the client, with the document's URI and the record
// name's position: the client asks for the references there and lists them.
constexpr std::string_view kShowReferences = "ddl.showReferences";

std::string counted(std::uint32_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

Json hint(const Session& session, const Document& document, std::uint32_t offset, std::string label,
          std::string tooltip) {
  return {{"position", position_json(session, document, offset)},
          {"label", std::move(label)},
          {"paddingLeft", true},
          {"tooltip", std::move(tooltip)}};
}

// The declarations that end at or after `from` and begin at or before `to`: they follow one
// another in the source, so the first is found by halving.
template <class List, class Span>
auto in_range(const List& list, Span span_of, std::uint32_t from, std::uint32_t to) {
  auto first = std::partition_point(list.begin(), list.end(),
                                    [&](const auto& item) { return span_of(item).end < from; });
  auto last = std::partition_point(first, list.end(),
                                   [&](const auto& item) { return span_of(item).begin <= to; });
  return std::pair(first, last);
}

Json inlay_hints(Session& session, const RangeParams& p) {
  const Document& document = p.document;
  const ddl::Analysis& a = analysis_of(p.document);
  const std::uint32_t from = std::min(p.from_offset, p.to_offset);
  const std::uint32_t to = std::max(p.from_offset, p.to_offset);
  Json hints = Json::array();
  // Records and fields interleave in the source; the hints go out in the source's order.
  auto [record, records_end] = in_range(
      a.records, [](const ddl::Record& r) { return r.declaration; }, from, to);
  auto [field, fields_end] = in_range(
      a.fields,
      [](const ddl::Field& f) {
        return ddl::Span{f.declaration.end, f.declaration.end};
      },
      from, to);
  while (record != records_end || field != fields_end) {
    const bool record_next =
        field == fields_end ||
        (record != records_end && record->name_span.end <= field->declaration.end);
    if (record_next) {
      const ddl::Record& r = *record++;
      // A record that began above the range, or one without a name, has no hint in it.
      if (r.name_span.empty() || r.name_span.end < from || r.name_span.end > to) continue;
      hints.push_back(hint(session, document, r.name_span.end, counted(r.size, "byte", "bytes"),
                           "the length of struct " + std::string(r.name)));
    } else {
      const ddl::Field& f = *field++;
      hints.push_back(hint(session, document, f.declaration.end,
                           "@" + std::to_string(f.offset) + " +" + std::to_string(f.size),
                           "offset " + std::to_string(f.offset) + ", size " +
                               std::to_string(f.size) + " bytes in struct " +
                               std::string(a.records[f.record].name)));
    }
  }
  return hints;
}

// The lenses are written as JSON text: a schema at the format's limits has a lens for each of
// its 65,535 records, and the JSON library's objects for them would cost many times more.
void append_number(std::string& out, std::uint32_t n) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void append_position(std::string& out, const Session& session, const Document& document,
                     std::uint32_t offset) {
  const Position p = document.lines.position(offset, session.encoding);
  out += R"({"character":)";
  append_number(out, p.character);
  out += R"(,"line":)";
  append_number(out, p.line);
  out += '}';
}

// "N word" with the word's plural for any N but one; the words need no escaping.
void append_counted(std::string& out, std::uint32_t n, std::string_view one,
                    std::string_view many) {
  append_number(out, n);
  out += ' ';
  out += n == 1 ? one : many;
}

std::string code_lenses(Session& session, const DocumentParams& p) {
  const Document& document = p.document;
  const ddl::Analysis& a = analysis_of(p.document);
  // Each record's owners: the connections that name it, counted for the record its name
  // finds (the first of records that share a name, as the references request finds them).
  std::vector<std::uint32_t> owners(a.records.size(), 0);
  for (const ddl::Connection& c : a.connections)
    if (c.member >= 0) ++owners[static_cast<std::size_t>(c.member)];
  const std::string uri = Json(document.uri).dump(-1, ' ', false, Json::error_handler_t::replace);
  // Room for the lenses at once: each pair takes about 300 bytes.
  std::string out;
  out.reserve(64 + a.records.size() * (320 + 2 * uri.size()));
  out += '[';
  std::string range;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    const ddl::Record& r = a.records[i];
    if (r.name_span.empty()) continue;
    const std::int32_t named = a.find_record(r.name);
    const std::uint32_t owner_count = owners[named >= 0 ? static_cast<std::size_t>(named) : i];
    range = R"(,"range":{"end":)";
    append_position(range, session, document, r.name_span.end);
    range += R"(,"start":)";
    append_position(range, session, document, r.declaration.begin);
    range += "}}";
    if (out.size() > 1) out += ',';
    // Its size, owners and members, which run no command.
    out += R"({"command":{"command":"","title":")";
    append_counted(out, r.size, "byte", "bytes");
    out += ", ";
    append_counted(out, owner_count, "owner", "owners");
    out += ", ";
    append_counted(out, r.connection_count, "member", "members");
    out += "\"}";
    out += range;
    // Its references, listed by the client's command from the name's position.
    out += R"(,{"command":{"arguments":[)";
    out += uri;
    out += ',';
    append_position(out, session, document, r.name_span.begin);
    out += R"(],"command":")";
    out += kShowReferences;
    out += R"(","title":")";
    append_counted(out, owner_count, "reference", "references");
    out += "\"}";
    out += range;
  }
  out += ']';
  return out;
}

Json announce_inlay_hints() {
  return {{"resolveProvider", false}};
}

Json announce_code_lenses() {
  return {{"resolveProvider", false}};
}

constexpr Method kRequests[] = {
    {"textDocument/inlayHint", decoded<inlay_hints>, "inlayHintProvider", announce_inlay_hints},
    {"textDocument/codeLens", nullptr, "codeLensProvider", announce_code_lenses,
     decoded_text<code_lenses>},
};

}  // namespace

std::span<const Method> layout_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
