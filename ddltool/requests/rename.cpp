// Renaming a record or a field: where a rename may start (prepareRename), and the edits that
// rename the declaration and every connect statement naming it, unless the new name would not
// read back as the same one name. In a text laid out as fmt lays it out, the edits keep it so:
// a name of another length moves the trailing comments of its line, and of the lines whose
// comments line up with it, and those lines are given whole.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ddltool/format.h"
#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

bool is_keyword(std::string_view word) {
  return std::find(std::begin(ddl::KEYWORDS), std::end(ddl::KEYWORDS), word) !=
         std::end(ddl::KEYWORDS);
}

// Why `name` cannot replace the old name, or nothing. A name must read back as the same one
// word: printable, none of the punctuation, no comment opener, no '*' (a word ends before
// one), not all digits (a constant), not a keyword, and short enough to be kept whole.
std::optional<std::string> refuse_name(const ddl::Analysis& a, const Entity& e,
                                       const std::string& name) {
  if (name.empty()) return "a name cannot be empty";
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7E || std::string_view("{}[];/*").find(ch) != std::string_view::npos)
      return "\"" + name + "\" is not one word: a name holds no blanks, none of { } [ ] ; / *";
  }
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "\"" + name + "\" is a number, not a name";
  if (is_keyword(name)) return "\"" + name + "\" is a keyword";
  if (name.size() > ddl::MAX_NAME_LENGTH)
    return "\"" + name + "\" is longer than " + std::to_string(ddl::MAX_NAME_LENGTH) +
           " characters";
  if (e.field < 0) {
    std::int32_t other = a.find_record(name);
    if (other >= 0 && other != e.record) return "a record named \"" + name + "\" already exists";
  } else {
    std::int32_t other = field_named(a, e.record, name);
    if (other >= 0 && other != e.field)
      return "struct " + std::string(a.records[static_cast<std::size_t>(e.record)].name) +
             " already has a field named \"" + name + "\"";
  }
  return std::nullopt;
}

// The name at the cursor and the entity it refers to; refused when it refers to nothing.
struct Renamable {
  Target target;
  Entity entity;
};

Renamable renamable_at(const ddl::Analysis& a, std::uint32_t offset) {
  Target t = target_at(a, offset);
  Entity e = entity_of(a, t);
  if (e.found()) return {t, e};
  if (t.kind != Target::Kind::none)
    throw Refused("\"" + std::string(a.text(t.span)) + "\" names nothing that exists");
  throw Refused("only the name of a record or a field can be renamed");
}

Json prepare_rename(Session& session, const PositionParams& p) {
  const ddl::Analysis& a = analysis_of(p.document);
  const Target t = renamable_at(a, p.offset).target;
  return {{"range", range_json(session, p.document, t.span)}, {"placeholder", a.text(t.span)}};
}

// The lines of `text`, each without its line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return lines;
    at = end + 1;
  }
}

// The edits that turn the laid-out `text` into the layout of `renamed` (`text` with the names
// replaced), one per line that differs; nothing when the layouts do not match line for line.
std::optional<Json> laid_out_edits(Session& session, Document& document, const ddl::Analysis& a,
                                   const std::string& renamed) {
  std::string_view text = document.text();
  std::optional<std::string> before = format_source(a, text);
  if (!before || *before != text) return std::nullopt;
  std::optional<std::string> after = format_source(ddl::analyze(renamed), renamed);
  if (!after) return std::nullopt;
  std::vector<std::string_view> old_lines = lines_of(text), new_lines = lines_of(*after);
  if (old_lines.size() != new_lines.size()) return std::nullopt;
  Json edits = Json::array();
  for (std::size_t i = 0; i < old_lines.size(); ++i) {
    if (old_lines[i] == new_lines[i]) continue;
    const auto begin = static_cast<std::uint32_t>(old_lines[i].data() - text.data());
    const ddl::Span line{begin, begin + static_cast<std::uint32_t>(old_lines[i].size())};
    edits.push_back(
        {{"range", range_json(session, document, line)}, {"newText", std::string(new_lines[i])}});
  }
  return edits;
}

Json rename(Session& session, const RenameParams& p) {
  const ddl::Analysis& a = analysis_of(p.at.document);
  const Entity e = renamable_at(a, p.at.offset).entity;
  if (auto why = refuse_name(a, e, p.new_name)) throw Refused(*why);
  const std::vector<ddl::Span> spans = occurrences(a, e);
  std::vector<ddl::Span> in_order = spans;
  std::sort(in_order.begin(), in_order.end(),
            [](const ddl::Span& x, const ddl::Span& y) { return x.begin < y.begin; });
  std::string_view text = p.at.document.text();
  std::string renamed;
  std::uint32_t from = 0;
  for (ddl::Span span : in_order) {
    renamed.append(text.substr(from, span.begin - from)).append(p.new_name);
    from = span.end;
  }
  renamed.append(text.substr(from));
  if (std::optional<Json> edits = laid_out_edits(session, p.at.document, a, renamed))
    return {{"changes", {{p.at.document.uri, *edits}}}};
  Json edits = Json::array();
  for (ddl::Span span : spans)
    edits.push_back({{"range", range_json(session, p.at.document, span)}, {"newText", p.new_name}});
  return {{"changes", {{p.at.document.uri, edits}}}};
}

Json rename_capability() {
  return {{"prepareProvider", true}};
}

constexpr Method kRequests[] = {
    // The rename's capability announces prepareRename too.
    {"textDocument/prepareRename", decoded<prepare_rename>},
    {"textDocument/rename", decoded<rename>, "renameProvider", rename_capability},
};

}  // namespace

std::span<const Method> rename_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
