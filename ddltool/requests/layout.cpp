// The layout in the code: inlay hints (after each field its offset and size, "@12 +4"; after
// each record's name its length) for the range the editor shows, and code lenses (above each
// record its size, owners and members, and its references, which the client lists with the
// references request). Both read the analysis the other requests read; hints look up the
// declarations in the range by their order in the source; lenses go out as ranges and are
// filled in one at a time as the client resolves them, from owners counted once per analysis,
// so neither grows with the schema times itself.
#include <algorithm>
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

// The lenses are sent as their ranges, with what names them in `data`, and each is filled in
// when the client resolves it, as it does for those on screen: a schema at the format's limits
// has a pair of lenses for each of its 65,535 records, and their titles and commands would
// double the reply. The ranges are written as text, a piece at a time.
enum LensKind : std::uint32_t { kSummary = 0, kReferences = 1 };

void code_lenses(Session& session, const DocumentParams& p, TextReply& reply) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  reply.send([&](JsonText& out) {
    LineIndex::Walker at(document.lines, session.encoding);
    out.raw("[");
    bool first = true;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
      const ddl::Record& r = a.records[i];
      if (r.name_span.empty()) continue;
      const Position start = at.position(r.declaration.begin);
      const Position end = at.position(r.name_span.end);
      // data: the text's stamp, the record, the kind of lens.
      for (LensKind kind : {kSummary, kReferences}) {
        out.raw(first ? R"({"data":[)" : R"(,{"data":[)");
        first = false;
        out.number(document.stamp);
        out.raw(",");
        out.number(i);
        out.raw(",");
        out.number(kind);
        out.raw(R"(],"range":)");
        out.range(start, end);
        out.raw("}");
      }
    }
    out.raw("]");
  });
}

// A lens brought back to be resolved: the document and record its data names, while the text
// it was made from is the one held.
struct LensParams {
  Document& document;
  std::uint32_t record;
  LensKind kind;
  static LensParams from(Session& session, const Json& params) {
    const Json& data = member(params, "data");
    if (!data.is_array() || data.size() != 3 ||
        !std::all_of(data.begin(), data.end(),
                     [](const Json& n) { return n.is_number_unsigned(); }))
      throw InvalidParams("data is not a lens's");
    const std::uint64_t stamp = data[0].get<std::uint64_t>();
    const std::uint64_t record = data[1].get<std::uint64_t>();
    const std::uint64_t kind = data[2].get<std::uint64_t>();
    if (kind > kReferences) throw InvalidParams("data is not a lens's");
    for (const auto& [uri, held] : session.documents.all()) {
      if (held.stamp != stamp || held.out_of_step) continue;
      Document& document = *session.documents.find(uri);
      if (record >= analysis_of(document).records.size())
        throw InvalidParams("data is not a lens's");
      return {document, static_cast<std::uint32_t>(record), static_cast<LensKind>(kind)};
    }
    throw ContentModified("the text this lens was made for has changed or been closed");
  }
};

Json resolve_code_lens(Session& session, const Json& params) {
  const LensParams p = LensParams::from(session, params);
  const ddl::Analysis& a = analysis_of(p.document);
  const ddl::Record& r = a.records[p.record];
  const std::uint32_t owners = owner_counts(p.document)[p.record];
  Json lens = params;
  if (p.kind == kSummary) {
    // Its size, owners and members, which run no command.
    lens["command"] = {
        {"title", counted(r.size, "byte", "bytes") + ", " + counted(owners, "owner", "owners") +
                      ", " + counted(r.connection_count, "member", "members")},
        {"command", ""}};
  } else {
    // Its references, listed by the client's command from the name's position.
    lens["command"] = {
        {"title", counted(owners, "reference", "references")},
        {"command", kShowReferences},
        {"arguments",
         Json::array({p.document.uri, position_json(session, p.document, r.name_span.begin)})}};
  }
  return lens;
}

Json announce_inlay_hints() {
  return {{"resolveProvider", false}};
}

Json announce_code_lenses() {
  return {{"resolveProvider", true}};
}

constexpr Method kRequests[] = {
    {"textDocument/inlayHint", decoded<inlay_hints>, "inlayHintProvider", announce_inlay_hints},
    {"textDocument/codeLens", nullptr, "codeLensProvider", announce_code_lenses,
     decoded_text<code_lenses>},
    {"codeLens/resolve", resolve_code_lens},
};

}  // namespace

std::span<const Method> layout_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
