// The features on the open documents. Each works on the analysis of the document's current
// text (made once per version) and on the spans of its model: what stands at the cursor, what
// a name refers to, and everywhere a record or field is named.
#include "ddltool/features.h"

#include <algorithm>
#include <array>
#include <string>

#include "dbd/field_types.h"
#include "ddl/analysis.h"
#include "ddltool/format.h"
#include "ddltool/framing.h"
#include "ddltool/lint.h"

namespace ddltool::lsp {

struct Analyzed {
  ddl::Analysis analysis;
  std::size_t text_size = 0;  // of the text last analysed
};

namespace {

using ddl::Span;

// The protocol's numbers for the kinds the features use.
enum SymbolKind { kSymbolField = 8, kSymbolProperty = 7, kSymbolStruct = 23 };
enum CompletionKind { kCompleteField = 5, kCompleteKeyword = 14, kCompleteStruct = 22 };
enum DiagnosticSeverity { kError = 1, kWarning = 2 };

// The semantic token types, in the order of the legend the server announces.
enum TokenClass { kKeyword, kType, kStruct, kProperty, kNumber, kComment, kNamespace };
constexpr std::array<std::string_view, 7> kTokenTypes = {
    "keyword", "type", "struct", "property", "number", "comment", "namespace"};
static_assert(kTokenTypes.size() == kNamespace + 1);

// Longer lists than this are cut: a workspace symbol query on a large schema, and the
// diagnostics of a source (the compiler's first, then the header hazards), which no editor
// could show usefully by the ten thousand; `check` prints them all.
constexpr std::size_t kMaxWorkspaceSymbols = 1000;
constexpr std::size_t kMaxPublished = 1000;
// The diagnostics go out in pieces of about this size.
constexpr std::size_t kPublishedPiece = 8 << 10;
// An analysis is not let go for a text this much smaller than the one it was made for.
constexpr std::size_t kKeptRoom = 64 << 10;

// The analysis of the document's text, made when the text has changed since. The next
// version is analysed into the last one's room, so that typing in a large source neither
// allocates nor touches fresh memory for its analysis; a text that has shrunk to less than
// half lets that room go first, so the server holds no more than its present text needs.
Analyzed& analyzed(Document& document) {
  const std::size_t size = document.text().size();
  if (document.analyzed && document.analyzed->text_size / 2 > size + kKeptRoom)
    document.analyzed.reset();
  if (!document.analyzed) document.analyzed = std::make_shared<Analyzed>();
  if (document.analyzed_stale) {
    ddl::analyze_in_place(document.marked, document.analyzed->analysis);
    document.analyzed->text_size = size;
    document.analyzed_stale = false;
  }
  return *document.analyzed;
}

Document& document_of(Session& session, const Json& params) {
  std::string uri = string_member(member(params, "textDocument"), "uri");
  Document* document = session.documents.find(uri);
  if (!document) throw InvalidParams("the document is not open: " + uri);
  return *document;
}

Json position_json(const Document& document, Encoding encoding, std::uint32_t offset) {
  Position p = document.lines.position(offset, encoding);
  return {{"line", p.line}, {"character", p.character}};
}

Json range_json(const Session& session, const Document& document, Span span) {
  return {{"start", position_json(document, session.encoding, span.begin)},
          {"end", position_json(document, session.encoding, span.end)}};
}

Json location_json(const Session& session, const Document& document, Span span) {
  return {{"uri", document.uri}, {"range", range_json(session, document, span)}};
}

std::uint32_t offset_of(const Session& session, const Document& document, const Json& params) {
  return static_cast<std::uint32_t>(
      document.lines.offset(position_member(params, "position"), session.encoding));
}

// A cursor on a name stands in it or right after it.
bool at(Span span, std::uint32_t offset) {
  return !span.empty() && offset >= span.begin && offset <= span.end;
}

// ---- What stands at the cursor, and what it refers to.

struct Target {
  enum class Kind { none, record, field, member, key };
  Kind kind = Kind::none;
  std::uint32_t index = 0;  // of the record, field or connection
  Span span;
};

Target target_at(const ddl::Analysis& a, std::uint32_t offset) {
  for (std::uint32_t i = 0; i < a.records.size(); ++i)
    if (at(a.records[i].name_span, offset))
      return {Target::Kind::record, i, a.records[i].name_span};
  for (std::uint32_t i = 0; i < a.fields.size(); ++i)
    if (at(a.fields[i].name_span, offset)) return {Target::Kind::field, i, a.fields[i].name_span};
  for (std::uint32_t i = 0; i < a.connections.size(); ++i) {
    if (at(a.connections[i].member_span, offset))
      return {Target::Kind::member, i, a.connections[i].member_span};
    if (at(a.connections[i].key_span, offset))
      return {Target::Kind::key, i, a.connections[i].key_span};
  }
  return {};
}

// A record, or a field (with its record), that names in the source refer to.
struct Entity {
  std::int32_t record = -1;
  std::int32_t field = -1;  // index into Analysis::fields; -1 for the record itself
  bool found() const { return record >= 0; }
};

// The first field of `record` with this name: the one a connection's key refers to.
std::int32_t field_named(const ddl::Analysis& a, std::int32_t record, std::string_view name) {
  const ddl::Record& r = a.records[static_cast<std::size_t>(record)];
  for (std::uint32_t i = 0; i < r.field_count; ++i)
    if (a.fields[r.first_field + i].name == name)
      return static_cast<std::int32_t>(r.first_field + i);
  return -1;
}

Entity entity_of(const ddl::Analysis& a, const Target& t) {
  switch (t.kind) {
    case Target::Kind::none: return {};
    case Target::Kind::record: return {static_cast<std::int32_t>(t.index), -1};
    case Target::Kind::field:
      return {static_cast<std::int32_t>(a.fields[t.index].record),
              static_cast<std::int32_t>(t.index)};
    case Target::Kind::member: return {a.find_record(a.connections[t.index].member_name), -1};
    case Target::Kind::key: {
      const ddl::Connection& c = a.connections[t.index];
      std::int32_t record = a.find_record(c.member_name);
      if (record < 0) return {};
      std::int32_t field = field_named(a, record, c.key_name);
      return field < 0 ? Entity{} : Entity{record, field};
    }
  }
  return {};
}

// Every place the entity is named: its declaration first, then the connections naming it.
std::vector<Span> occurrences(const ddl::Analysis& a, const Entity& e) {
  std::vector<Span> spans;
  const ddl::Record& record = a.records[static_cast<std::size_t>(e.record)];
  if (e.field < 0) {
    spans.push_back(record.name_span);
    for (const ddl::Connection& c : a.connections)
      if (c.member_name == record.name) spans.push_back(c.member_span);
    return spans;
  }
  const ddl::Field& field = a.fields[static_cast<std::size_t>(e.field)];
  spans.push_back(field.name_span);
  // Only the first field of a name is the one a key names.
  if (field_named(a, e.record, field.name) != e.field) return spans;
  for (const ddl::Connection& c : a.connections)
    if (c.member_name == record.name && !c.key_name.empty() && c.key_name == field.name)
      spans.push_back(c.key_span);
  return spans;
}

// ---- Hover.

std::string field_text(const ddl::Field& f) {
  std::string text = f.key ? "key " : "";
  text += dbd::FIELD_TYPES[f.type].keywords;
  text += " " + std::string(f.name);
  if (f.dimension > 1) text += "[" + std::to_string(f.dimension) + "]";
  return text;
}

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

Json hover(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  Target t = target_at(a, offset_of(session, document, params));
  std::string text;
  switch (t.kind) {
    case Target::Kind::none: return nullptr;
    case Target::Kind::record: text = record_hover(a, t.index); break;
    case Target::Kind::field: text = field_hover(a, t.index); break;
    case Target::Kind::member:
    case Target::Kind::key: text = connection_hover(a, t.index); break;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range", range_json(session, document, t.span)}};
}

// ---- Definition, references, rename.

Json definition(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  Entity e = entity_of(a, target_at(a, offset_of(session, document, params)));
  if (!e.found()) return nullptr;
  Span span = e.field < 0 ? a.records[static_cast<std::size_t>(e.record)].name_span
                          : a.fields[static_cast<std::size_t>(e.field)].name_span;
  return location_json(session, document, span);
}

Json references(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  Entity e = entity_of(a, target_at(a, offset_of(session, document, params)));
  Json list = Json::array();
  if (!e.found()) return list;
  bool declaration = true;
  if (auto context = params.find("context"); context != params.end() && context->is_object())
    declaration = context->value("includeDeclaration", true);
  std::vector<Span> spans = occurrences(a, e);
  for (std::size_t i = declaration ? 0 : 1; i < spans.size(); ++i)
    list.push_back(location_json(session, document, spans[i]));
  return list;
}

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

Entity renamable_at(Session& session, Document& document, const Json& params, Target& t) {
  const ddl::Analysis& a = analyzed(document).analysis;
  std::uint32_t offset = offset_of(session, document, params);
  t = target_at(a, offset);
  Entity e = entity_of(a, t);
  if (e.found()) return e;
  if (t.kind != Target::Kind::none)
    throw Refused("\"" + std::string(a.text(t.span)) + "\" names nothing that exists");
  throw Refused("only the name of a record or a field can be renamed");
}

Json prepare_rename(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  Target t;
  renamable_at(session, document, params, t);
  return {{"range", range_json(session, document, t.span)},
          {"placeholder", analyzed(document).analysis.text(t.span)}};
}

Json rename(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  Target t;
  Entity e = renamable_at(session, document, params, t);
  const ddl::Analysis& a = analyzed(document).analysis;
  std::string name = string_member(params, "newName");
  if (auto why = refuse_name(a, e, name)) throw Refused(*why);
  Json edits = Json::array();
  for (Span span : occurrences(a, e))
    edits.push_back({{"range", range_json(session, document, span)}, {"newText", name}});
  return {{"changes", {{document.uri, edits}}}};
}

// ---- Completion.

Json completion_item(std::string_view label, int kind, std::string detail = {}) {
  Json item = {{"label", label}, {"kind", kind}};
  if (!detail.empty()) item["detail"] = detail;
  return item;
}

Json completion(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  std::uint32_t offset = offset_of(session, document, params);
  // The tokens before the cursor, without comments and without the word being typed.
  std::vector<const ddl::Lexeme*> before;
  int depth = 0;
  for (const ddl::Lexeme& token : a.tokens) {
    if (token.kind == ddl::TK_EOF || token.offset >= offset) break;
    if (token.kind == ddl::TK_COMMENT) {
      if (offset < token.end() || (token.unterminated() && offset == token.end()))
        return Json::array();  // inside a comment
      continue;
    }
    if (token.end() >= offset && token.kind != ddl::TK_SEMICOLON && token.kind != ddl::TK_LBRACE &&
        token.kind != ddl::TK_RBRACE)
      break;  // the word being typed
    if (token.kind == ddl::TK_LBRACE) depth = 1;
    if (token.kind == ddl::TK_RBRACE) depth = 0;
    before.push_back(&token);
  }
  auto kind_back = [&before](std::size_t n) {
    return before.size() > n ? before[before.size() - 1 - n]->kind : ddl::TK_NONE;
  };
  Json items = Json::array();
  auto add_keywords = [&items](std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
      items.push_back(completion_item(word, kCompleteKeyword));
  };
  const ddl::Token last = kind_back(0);
  if (last == ddl::TK_CONNECT) {
    for (const ddl::Record& r : a.records)
      items.push_back(
          completion_item(r.name, kCompleteStruct, "struct, " + std::to_string(r.size) + " bytes"));
  } else if (last == ddl::TK_KEY && kind_back(1) == ddl::TK_IDENT &&
             kind_back(2) == ddl::TK_CONNECT) {
    std::int32_t member = a.find_record(a.text(*before[before.size() - 2]));
    if (member >= 0)
      for (const ddl::Field& f : a.fields_of(a.records[static_cast<std::size_t>(member)]))
        items.push_back(completion_item(f.name, kCompleteField, field_text(f)));
  } else if (last == ddl::TK_KEY) {
    add_keywords({"unsigned", "char", "int", "short", "long", "float", "double"});
  } else if (last == ddl::TK_UNSIGNED) {
    add_keywords({"char", "int", "short", "long"});
  } else if (depth > 0 && (last == ddl::TK_LBRACE || last == ddl::TK_SEMICOLON)) {
    add_keywords({"key", "connect", "unsigned", "char", "int", "short", "long", "float", "double"});
  } else if (depth == 0 && (last == ddl::TK_NONE || last == ddl::TK_SEMICOLON)) {
    if (before.empty()) add_keywords({"prefix"});
    add_keywords({"struct"});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

// ---- Symbols.

Span covering(Span a, Span b) {
  return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

Json document_symbols(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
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

Json workspace_symbols(Session& session, const Json& params) {
  std::string query = string_member(params, "query");
  Json list = Json::array();
  for (const auto& [uri, held] : session.documents.all()) {
    Document& document = *session.documents.find(uri);
    const ddl::Analysis& a = analyzed(document).analysis;
    auto add = [&](std::string_view name, int kind, Span span, std::string_view container) {
      if (list.size() >= kMaxWorkspaceSymbols || !matches_query(name, query)) return;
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

// ---- Formatting, semantic tokens, folding.

Json formatting(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  std::optional<std::string> formatted =
      format_source(analyzed(document).analysis, document.text());
  if (!formatted || *formatted == document.text()) return Json::array();
  Span whole{0, static_cast<std::uint32_t>(document.text().size())};
  return Json::array({{{"range", range_json(session, document, whole)}, {"newText", *formatted}}});
}

std::optional<TokenClass> class_of(const ddl::Lexeme& token, const std::vector<int>& names) {
  switch (token.kind) {
    case ddl::TK_PREFIX:
    case ddl::TK_CONNECT:
    case ddl::TK_KEY:
    case ddl::TK_STRUCT: return kKeyword;
    case ddl::TK_UNSIGNED:
    case ddl::TK_CHAR:
    case ddl::TK_INT:
    case ddl::TK_SHORT:
    case ddl::TK_LONG:
    case ddl::TK_FLOAT:
    case ddl::TK_DOUBLE: return kType;
    case ddl::TK_CONSTANT: return kNumber;
    case ddl::TK_COMMENT: return kComment;
    default: return std::nullopt;
  }
  (void)names;
}

Json semantic_tokens(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  // What each name is, by where it begins.
  std::vector<std::pair<std::uint32_t, TokenClass>> names;
  for (const ddl::Record& r : a.records)
    names.push_back({r.name_span.begin, kStruct});
  for (const ddl::Field& f : a.fields)
    names.push_back({f.name_span.begin, kProperty});
  for (const ddl::Connection& c : a.connections) {
    names.push_back({c.member_span.begin, kStruct});
    if (!c.key_span.empty()) names.push_back({c.key_span.begin, kProperty});
  }
  if (!a.prefix_span.empty()) names.push_back({a.prefix_span.begin, kNamespace});
  std::sort(names.begin(), names.end());
  std::vector<std::uint32_t> data;
  Position previous;
  auto emit = [&](Position start, std::uint32_t length, TokenClass type) {
    if (length == 0) return;
    std::uint32_t line_delta = start.line - previous.line;
    data.insert(data.end(),
                {line_delta, line_delta ? start.character : start.character - previous.character,
                 length, static_cast<std::uint32_t>(type), 0u});
    previous = start;
  };
  for (const ddl::Lexeme& token : a.tokens) {
    if (token.kind == ddl::TK_EOF) break;
    std::optional<TokenClass> type = class_of(token, {});
    if (token.kind == ddl::TK_IDENT) {
      auto it = std::lower_bound(names.begin(), names.end(),
                                 std::pair<std::uint32_t, TokenClass>{token.offset, kKeyword});
      if (it != names.end() && it->first == token.offset) type = it->second;
    }
    if (!type) continue;
    // A token over several lines (a comment) is given line by line.
    Position start = document.lines.position(token.offset, session.encoding);
    Position end = document.lines.position(token.end(), session.encoding);
    for (std::uint32_t line = start.line; line <= end.line; ++line) {
      Position from = line == start.line ? start : Position{line, 0};
      std::uint32_t to =
          line == end.line
              ? end.character
              : document.lines
                    .position(document.lines.offset({line, UINT32_MAX}, session.encoding),
                              session.encoding)
                    .character;
      emit(from, to - from.character, *type);
    }
  }
  return {{"data", data}};
}

Json folding_ranges(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  Json list = Json::array();
  auto line = [&](std::uint32_t offset) {
    return document.lines.position(offset, session.encoding).line;
  };
  for (const ddl::Record& r : a.records) {
    if (r.declaration.empty()) continue;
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

// ---- Code action: create the record a connect statement names.

Json code_actions(Session& session, const Json& params) {
  Document& document = document_of(session, params);
  const ddl::Analysis& a = analyzed(document).analysis;
  const Json& range = member(params, "range");
  std::uint32_t from = static_cast<std::uint32_t>(
      document.lines.offset(position_member(range, "start"), session.encoding));
  std::uint32_t to = static_cast<std::uint32_t>(
      document.lines.offset(position_member(range, "end"), session.encoding));
  Json actions = Json::array();
  std::vector<std::string_view> offered;
  for (const ddl::Connection& c : a.connections) {
    Span statement = covering(c.statement, c.member_span);
    if (c.member_name.empty() || a.find_record(c.member_name) >= 0) continue;
    if (statement.end < from || statement.begin > to) continue;
    if (std::find(offered.begin(), offered.end(), c.member_name) != offered.end()) continue;
    offered.push_back(c.member_name);
    std::string_view source = document.text();
    std::string text = source.empty() || source.back() == '\n' ? "\n" : "\n\n";
    text += "struct " + std::string(c.member_name) + "\n    {\n";
    if (!c.key_name.empty()) text += "    key int " + std::string(c.key_name) + ";\n";
    text += "    };\n";
    Span end{static_cast<std::uint32_t>(source.size()), static_cast<std::uint32_t>(source.size())};
    actions.push_back(
        {{"title", "Create struct " + std::string(c.member_name)},
         {"kind", "quickfix"},
         {"edit",
          {{"changes",
            {{document.uri, Json::array({{{"range", range_json(session, document, end)},
                                          {"newText", text}}})}}}}}});
  }
  return actions;
}

constexpr Method kMethods[] = {
    {"textDocument/hover", hover},
    {"textDocument/definition", definition},
    {"textDocument/references", references},
    {"textDocument/prepareRename", prepare_rename},
    {"textDocument/rename", rename},
    {"textDocument/completion", completion},
    {"textDocument/documentSymbol", document_symbols},
    {"workspace/symbol", workspace_symbols},
    {"textDocument/formatting", formatting},
    {"textDocument/semanticTokens/full", semantic_tokens},
    {"textDocument/foldingRange", folding_ranges},
    {"textDocument/codeAction", code_actions},
};

}  // namespace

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

Json feature_capabilities() {
  Json types = Json::array();
  for (std::string_view type : kTokenTypes)
    types.push_back(type);
  return {
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"completionProvider", {{"triggerCharacters", Json::array({" "})}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"documentFormattingProvider", true},
      {"semanticTokensProvider",
       {{"legend", {{"tokenTypes", types}, {"tokenModifiers", Json::array()}}}, {"full", true}}},
      {"foldingRangeProvider", true},
      {"codeActionProvider", {{"codeActionKinds", Json::array({"quickfix"})}}}};
}

namespace {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One diagnostic as JSON text, appended to `item`. Its shape is fixed, so it is written
// directly; `code` is JSON already (a number, or "lint" quoted), and the message is escaped by
// the JSON library.
void append_diagnostic(std::string& item, const Session& session, const Document& document,
                       Span span, int severity, std::string_view code, std::string_view source,
                       const std::string& message) {
  const Position start = document.lines.position(span.begin, session.encoding);
  const Position end = document.lines.position(span.end, session.encoding);
  item += '{';
  if (!code.empty()) {
    item += R"("code":)";
    item += code;
    item += ',';
  }
  item += R"("message":)";
  item += json_text(message);
  item += R"(,"range":{"end":{"character":)";
  item += std::to_string(end.character);
  item += R"(,"line":)";
  item += std::to_string(end.line);
  item += R"(},"start":{"character":)";
  item += std::to_string(start.character);
  item += R"(,"line":)";
  item += std::to_string(start.line);
  item += R"(}},"severity":)";
  item += std::to_string(severity);
  item += R"(,"source":")";
  item += source;
  item += R"("})";
}

}  // namespace

void publish_diagnostics(Session& session, Document& document, io::Console& out) {
  const ddl::Analysis& a = analyzed(document).analysis;
  // The compiler's diagnostics first, then the header hazards, at most kMaxPublished in all.
  const std::size_t compiler = std::min(a.diagnostics.size(), kMaxPublished);
  const std::vector<Hazard> hazards = find_hazards(a, kMaxPublished - compiler);
  // Each diagnostic is written as text into one scratch string and never held as a JSON
  // value, and the message goes out a piece at a time, never held whole: the diagnostics are
  // written once to count the message's length for its header, and again to send it.
  std::string item;
  auto each = [&](auto&& take) {
    for (std::size_t i = 0; i < compiler; ++i) {
      const ddl::Diagnostic& d = a.diagnostics[i];
      item.clear();
      append_diagnostic(item, session, document, d.span,
                        d.severity == ddl::Severity::warning ? kWarning : kError,
                        d.number ? std::to_string(d.number) : std::string(), "SCHEMAC", d.text);
      take();
    }
    for (const Hazard& h : hazards) {
      item.clear();
      append_diagnostic(item, session, document, h.span, kWarning, R"("lint")", "DDLTOOL lint",
                        hazard_text(a, h));
      take();
    }
  };
  constexpr std::string_view head =
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)";
  const std::string tail = R"(],"uri":)" + json_text(document.uri) + R"(,"version":)" +
                           std::to_string(document.version) + "}}";
  std::size_t items = 0;
  each([&] { items += item.size(); });
  const std::size_t count = compiler + hazards.size();
  out.write(frame_header(head.size() + items + (count ? count - 1 : 0) + tail.size()));
  out.write(head);
  bool first = true;
  each([&] {
    if (!first) out.write(",");
    first = false;
    out.write(item);
    // Passed on while small, so that the output's buffer stays small.
    if (out.text().size() >= kPublishedPiece) out.flush();
  });
  out.write(tail);
}

std::span<const Method> feature_requests() {
  return kMethods;
}

}  // namespace ddltool::lsp
