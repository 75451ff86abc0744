// Hover, definition and references: what the name at the cursor is (in the client's format:
// Markdown, or plain text for a client that prefers it), where it is declared, and
// everywhere it is named.
#include <algorithm>
#include <string>
#include <vector>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

using ddl::Span;

// A hover's text in the client's format: Markdown, with the source's names escaped so that
// they read as written, or plain text laid out for a monospace window (tables aligned, no
// markup).
class Writer {
 public:
  // Every method depends on markdown_ alone; in plain mode word, code and bold return the text
  // unchanged, and only table and with_description add layout of their own.
  explicit Writer(bool markdown) : markdown_(markdown) {}

  // A name or comment of the source, as it stands.
  std::string word(std::string_view text) const {
    if (!markdown_) return std::string(text);
    std::string out;
    for (char c : text) {
      // Each Markdown punctuation byte gets a backslash, so a name like a_b_c is not read as
      // emphasis and <x> is not read as HTML.
      if (std::string_view("\\`*_{}[]<>#|~&").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    return out;
  }
  // Source text set in a code span, whose delimiters outnumber the backticks it holds.
  std::string code(std::string_view text) const {
    if (!markdown_) return std::string(text);
    // The delimiter is one backtick longer than the longest run inside. For example, "a``b" has a
    // longest run of 2, so it is wrapped in three backticks; a text that starts or ends with a
    // backtick also gets a space inside each delimiter so the two do not merge.
    std::size_t run = 0, longest = 0;
    for (char c : text) {
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const std::string ticks(longest + 1, '`');
    const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
    return ticks + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + ticks;
  }
  std::string bold(std::string_view text) const {
    return markdown_ ? "**" + std::string(text) + "**" : std::string(text);
  }
  // Rows of cells under a header; the first `right` columns are numbers, set to the right.
  std::string table(const std::vector<std::vector<std::string>>& rows, std::size_t right) const {
    std::string out;
    // Each row has pipes in its cells escaped; after the header row comes the alignment row, where
    // "---:" right-aligns the first `right` columns.
    if (markdown_) {
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const std::string& cell : rows[r]) {
          out += "| ";
          for (char c : cell)
            out += c == '|' ? std::string("\\|") : std::string(1, c);
          out += ' ';
        }
        out += "|\n";
        if (r == 0) {
          for (std::size_t c = 0; c < rows[0].size(); ++c)
            out += c < right ? "|---:" : "|---";
          out += "|\n";
        }
      }
      return out;
    }
    // The plain layout needs rows[0]; widths are sized by the header row, so no later row may have
    // more cells than the header.
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
      for (std::size_t c = 0; c < row.size(); ++c)
        widths[c] = std::max(widths[c], text_width(row[c]));
    for (const auto& row : rows) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string fill(widths[c] - text_width(row[c]), ' ');
        if (c > 0) line += "  ";
        // Numeric columns are padded on the left and the others on the right, except the last
        // column, which gets no trailing spaces. For example, "4" in a column 6 wide becomes five
        // spaces and then "4".
        line += c < right ? fill + row[c] : row[c] + (c + 1 < row.size() ? fill : "");
      }
      out += line + "\n";
    }
    return out;
  }
  std::string with_description(std::string text, const std::string& description) const {
    if (!description.empty()) text += "\n\n---\n\n" + word(description);
    return text;
  }

 private:
  bool markdown_;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), that is, code points, so
  // "é", which is two bytes, counts as one column.
  static std::size_t text_width(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
      n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  }
};

// "1 byte", "2 bytes".
std::string count(std::uint64_t n, std::string_view one) {
  return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// Builds the heading with size and record number, then the field table with two right-aligned
// numeric columns (or "no fields"), then owners and members from a single pass over every
// connection, and finally the description.
std::string record_hover(const Writer& w, const ddl::Analysis& a, std::uint32_t index) {
  const ddl::Record& r = a.records[index];
  std::string text = w.bold("struct " + w.word(r.name)) + ": " + count(r.size, "byte") +
                     ", record number " + std::to_string(r.number) + "\n\n";
  if (r.field_count > 0) {
    std::vector<std::vector<std::string>> rows = {{"offset", "size", "field"}};
    for (const ddl::Field& f : a.fields_of(r))
      rows.push_back({std::to_string(f.offset), std::to_string(f.size), w.code(field_text(f))});
    text += w.table(rows, 2);
  } else {
    text += "no fields\n";
  }
  std::string owners, members;
  // A connection whose member is this record contributes its owner; a connection this record owns
  // contributes its member and key. A record that connects to itself therefore appears in both
  // lists.
  for (const ddl::Connection& c : a.connections) {
    if (c.member_name == r.name) {
      owners += owners.empty() ? "" : ", ";
      owners += w.word(a.records[c.owner].name);
    }
    if (c.owner == index) {
      members += members.empty() ? "" : ", ";
      members += w.word(c.member_name);
      if (!c.key_name.empty()) members += " (key " + w.word(c.key_name) + ")";
    }
  }
  text += "\nowners: " + (owners.empty() ? std::string("none") : owners);
  text += "\n\nmembers: " + (members.empty() ? std::string("none") : members);
  return w.with_description(text, a.description(r));
}

std::string field_facts(const ddl::Field& f) {
  std::string text = "offset " + std::to_string(f.offset) + ", size " + count(f.size, "byte") +
                     ", dimension " + std::to_string(f.dimension);
  if (f.key) text += ", key number " + std::to_string(f.key_number);
  return text;
}

std::string field_hover(const Writer& w, const ddl::Analysis& a, std::uint32_t index) {
  const ddl::Field& f = a.fields[index];
  std::string text = w.code(field_text(f)) + " in struct " + w.word(a.records[f.record].name) +
                     "\n\n" + field_facts(f);
  return w.with_description(text, a.description(f));
}

std::string connection_hover(const Writer& w, const ddl::Analysis& a, std::uint32_t index) {
  const ddl::Connection& c = a.connections[index];
  std::string statement = "connect " + w.word(c.member_name);
  if (!c.key_name.empty()) statement += " key " + w.word(c.key_name);
  std::string text = w.bold(statement) + " in struct " + w.word(a.records[c.owner].name) + "\n\n";
  // An undeclared member ends the hover at that line; otherwise the key, if named, is looked up
  // among the member's fields, not the owner's.
  std::int32_t member = a.find_record(c.member_name);
  if (member < 0) return text + "record " + w.word(c.member_name) + " does not exist";
  const ddl::Record& m = a.records[static_cast<std::size_t>(member)];
  text += "member: struct " + w.word(m.name) + ", " + count(m.size, "byte");
  if (c.key_name.empty()) return text;
  std::int32_t key = field_named(a, member, c.key_name);
  if (key < 0) return text + "\n\nkey field " + w.word(c.key_name) + " not found";
  const ddl::Field& f = a.fields[static_cast<std::size_t>(key)];
  return text + "\n\nkey field: " + w.code(field_text(f)) + ", " + field_facts(f);
}

// A target of kind none returns null, which tells the client there is no hover; the member and key
// kinds share the connection's text. The range covers the target's span.
Json hover(Session& session, const PositionParams& p) {
  const ddl::Analysis& a = analysis_of(p.document);
  Target t = target_at(a, p.offset);
  const Writer w(session.markdown_hover);
  std::string text;
  switch (t.kind) {
    case Target::Kind::none: return nullptr;
    case Target::Kind::record: text = record_hover(w, a, t.index); break;
    case Target::Kind::field: text = field_hover(w, a, t.index); break;
    case Target::Kind::member:
    case Target::Kind::key: text = connection_hover(w, a, t.index); break;
  }
  return {
      {"contents", {{"kind", session.markdown_hover ? "markdown" : "plaintext"}, {"value", text}}},
      {"range", range_json(session, p.document, t.span)}};
}

// entity_of turns a target such as a name in a connect statement into the record or field it
// names; a negative field index means the record, and the jump goes to its name.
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
  // When the declaration is not wanted, the loop starts at 1 and drops the first span that
  // occurrences returns.
  std::vector<Span> spans = occurrences(a, e);
  for (std::size_t i = p.include_declaration ? 0 : 1; i < spans.size(); ++i)
    list.push_back(location_json(session, p.at.document, spans[i]));
  return list;
}

// Each row pairs a method with its decoded handler and the capability key it announces, set to
// true through provided.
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
