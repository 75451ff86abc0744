// How well the diagnostics point at a person's mistake: generates realistic schemas, makes one
// typical mistake in each, and counts a case as pointed when the analysis reports exactly one
// error and that error stands on the mistake's line (for a token left out, the line of the
// token before it). It also counts whether the message names the cause.
//
//   mistakes [--cases N] [--seed S] [--as-compiler] [--show KIND]
//
// --cases is the number of schemas per kind (default 100); --as-compiler measures the
// compiler's own diagnostics instead of the ones DDLTOOL shows a person; --show prints every
// case of a kind that is not pointed, with its diagnostics, for looking into.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/random.h"
#include "ddl/analysis.h"

namespace {

const std::vector<std::string> RECORD_NAMES = {
    "customer", "invoice",    "product", "supplier", "orders",  "payment",   "shipment",
    "employee", "department", "project", "account",  "ledger",  "warehouse", "stock",
    "pet",      "owner",      "visit",   "vet",      "student", "course",    "teacher",
    "room",     "booking",    "guest",   "author",   "book",    "loan",      "member",
    "vehicle",  "driver",     "route",   "station",  "patient", "doctor",    "ward"};
const std::vector<std::string> FIELD_NAMES = {
    "id",      "name",   "title",    "phone",    "email",  "street", "city", "zip",
    "amount",  "price",  "quantity", "total",    "status", "code",   "born", "hired",
    "salary",  "weight", "height",   "rating",   "notes",  "due",    "paid", "number",
    "balance", "opened", "closed",   "capacity", "floor",  "colour", "kind", "level"};
struct Type {
  const char* text;
  bool array;  // usually declared with a dimension
};
const std::vector<Type> TYPES = {{"char", true},           {"int", false},
                                 {"long", false},          {"short", false},
                                 {"unsigned int", false},  {"unsigned short", false},
                                 {"unsigned long", false}, {"float", false},
                                 {"double", false},        {"unsigned char", true}};
const std::vector<std::string> COMMENTS = {
    "kept for the yearly report",   "one per branch",
    "the customer's own reference", "in cents",
    "set when the record is made",  "may be empty",
    "filled in by the office",      "see the procedures manual"};

struct FieldDecl {
  bool key = false;
  std::string type, name;
  unsigned dimension = 0;  // 0: no array
  std::string comment;     // after the field, on its line
};
struct ConnectDecl {
  std::size_t member = 0;
  std::string key;  // empty: no key
};
struct RecordDecl {
  std::string name, comment;  // the comment stands above the record
  std::vector<FieldDecl> fields;
  std::vector<ConnectDecl> connects;
};
struct Schema {
  std::string prefix;
  std::vector<RecordDecl> records;
};

Schema make_schema(Random& random) {
  Schema schema;
  schema.prefix = random.chance(50) ? "shop" : "desk";
  std::vector<std::string> names = RECORD_NAMES;
  std::size_t count = 4 + random.below(7);
  for (std::size_t i = 0; i < count; ++i) {
    RecordDecl record;
    std::size_t at = random.below(names.size());
    record.name = names[at];
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
    if (random.chance(60)) record.comment = random.pick(COMMENTS);
    std::vector<std::string> fields = FIELD_NAMES;
    std::size_t field_count = 3 + random.below(6);
    for (std::size_t f = 0; f < field_count; ++f) {
      FieldDecl field;
      std::size_t pick = random.below(fields.size());
      field.name = fields[pick];
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(pick));
      const Type& type = random.pick(TYPES);
      field.type = type.text;
      if (type.array || random.chance(10)) field.dimension = 2 + random.below(60);
      field.key = f == 0 || random.chance(15);
      if (random.chance(25)) field.comment = random.pick(COMMENTS);
      record.fields.push_back(field);
    }
    schema.records.push_back(record);
  }
  for (std::size_t owner = 0; owner < count; ++owner) {
    std::size_t connects = random.below(3);
    for (std::size_t c = 0; c < connects; ++c) {
      std::size_t member = random.below(count);
      bool made = member == owner;
      for (const ConnectDecl& d : schema.records[owner].connects)
        made = made || d.member == member;
      if (made) continue;
      ConnectDecl connect{member, {}};
      if (random.chance(50)) {
        std::vector<std::string> keys;
        for (const FieldDecl& f : schema.records[member].fields)
          if (f.key) keys.push_back(f.name);
        connect.key = random.pick(keys);
      }
      schema.records[owner].connects.push_back(connect);
    }
  }
  return schema;
}

enum Kind {
  SEMICOLON,    // a statement's ';' left out
  COMMENT,      // a comment never closed
  BRACE,        // "};" written ";"
  DUPLICATE,    // a record named as an earlier one (a copy not renamed)
  STRUCT,       // "struct" left out before a record
  BRACKET,      // an array's ']' left out
  TYPE_TYPO,    // a misspelt type keyword
  RECORD_TYPO,  // a misspelt record name in a connection
  KEY_TYPO,     // a misspelt key field in a connection
  KIND_COUNT
};
const char* KIND_NAMES[KIND_COUNT] = {
    "a statement's `;` left out", "a comment never closed", "`};` written `;`",
    "a record defined twice",     "`struct` left out",      "a `]` left out",
    "a misspelt type keyword",    "a misspelt record name", "a misspelt key field"};
const char* KIND_WORDS[KIND_COUNT] = {"semicolon", "comment", "brace",  "duplicate", "struct",
                                      "bracket",   "type",    "record", "key"};
// What the message of a pointed case says, when it names the cause.
const char* CAUSE_WORDS[KIND_COUNT] = {"';'",         "closed", "'}'",          "already defined",
                                       "struct",      "']'",    "did you mean", "did you mean",
                                       "did you mean"};

// One change to a word that makes it another word: two letters swapped, one dropped, one
// doubled, or one replaced.
std::string misspell(Random& random, const std::string& word,
                     const std::vector<std::string>& avoid) {
  for (;;) {
    std::string s = word;
    std::size_t i = random.below(s.size());
    switch (random.below(4)) {
      case 0:
        if (i + 1 < s.size()) std::swap(s[i], s[i + 1]);
        break;
      case 1:
        if (s.size() > 2) s.erase(i, 1);
        break;
      case 2: s.insert(i, 1, s[i]); break;
      default: s[i] = static_cast<char>('a' + random.below(26)); break;
    }
    bool taken = s == word;
    for (const std::string& a : avoid)
      taken = taken || a == s;
    if (!taken) return s;
  }
}

const std::vector<std::string> KEYWORDS = {"prefix",   "connect", "key",   "struct",
                                           "unsigned", "char",    "int",   "short",
                                           "long",     "float",   "double"};

// Where the mistake goes: which record, and which of its statements.
struct Mistake {
  Kind kind = SEMICOLON;
  std::size_t record = 0, statement = 0;
  std::string word;  // the misspelt or duplicated word
};

struct Case {
  std::string source;
  int line = 0;  // the mistake's line
};

// Picks where a mistake of this kind can go in the schema; false when it has no such place.
bool place_mistake(Random& random, Schema& schema, Mistake& m) {
  std::size_t records = schema.records.size();
  m.record = random.below(records);
  RecordDecl& r = schema.records[m.record];
  std::size_t statements = r.fields.size() + r.connects.size();
  std::vector<std::string> avoid = KEYWORDS;
  for (const RecordDecl& other : schema.records) {
    avoid.push_back(other.name);
    for (const FieldDecl& f : other.fields)
      avoid.push_back(f.name);
  }
  switch (m.kind) {
    case SEMICOLON: m.statement = random.below(statements); return true;
    case COMMENT: {
      // A record's comment or a field's.
      std::vector<std::size_t> places;
      if (!r.comment.empty()) places.push_back(~std::size_t{0});
      for (std::size_t f = 0; f < r.fields.size(); ++f)
        if (!r.fields[f].comment.empty()) places.push_back(f);
      if (places.empty()) return false;
      m.statement = random.pick(places);
      return true;
    }
    case BRACE: return true;
    case DUPLICATE:
      if (m.record == 0) return false;
      m.word = schema.records[random.below(m.record)].name;
      return true;
    case STRUCT: return true;
    case BRACKET: {
      std::vector<std::size_t> arrays;
      for (std::size_t f = 0; f < r.fields.size(); ++f)
        if (r.fields[f].dimension) arrays.push_back(f);
      if (arrays.empty()) return false;
      m.statement = random.pick(arrays);
      return true;
    }
    case TYPE_TYPO: {
      m.statement = random.below(r.fields.size());
      std::string first = r.fields[m.statement].type;
      first = first.substr(0, first.find(' '));
      m.word = misspell(random, first, avoid);
      return true;
    }
    case RECORD_TYPO:
      if (r.connects.empty()) return false;
      m.statement = random.below(r.connects.size());
      m.word = misspell(random, schema.records[r.connects[m.statement].member].name, avoid);
      return true;
    case KEY_TYPO: {
      std::vector<std::size_t> keyed;
      for (std::size_t c = 0; c < r.connects.size(); ++c)
        if (!r.connects[c].key.empty()) keyed.push_back(c);
      if (keyed.empty()) return false;
      m.statement = random.pick(keyed);
      m.word = misspell(random, r.connects[m.statement].key, avoid);
      return true;
    }
    case KIND_COUNT: break;
  }
  return false;
}

// The schema as a person lays it out, with the mistake made.
Case render(const Schema& schema, const Mistake& m) {
  Case out;
  int line = 1;
  auto emit = [&](const std::string& text) {
    out.source += text;
    out.source += '\n';
    ++line;
  };
  auto comment = [&](const std::string& text, bool unclosed) {
    return "/* " + text + (unclosed ? "" : " */");
  };
  emit("prefix " + schema.prefix + ";");
  emit("");
  for (std::size_t r = 0; r < schema.records.size(); ++r) {
    const RecordDecl& record = schema.records[r];
    bool here = r == m.record;
    if (!record.comment.empty()) {
      bool unclosed = here && m.kind == COMMENT && m.statement == ~std::size_t{0};
      if (unclosed) out.line = line;
      emit(comment(record.comment, unclosed));
    }
    std::string name = here && m.kind == DUPLICATE ? m.word : record.name;
    if (here && (m.kind == DUPLICATE || m.kind == STRUCT)) out.line = line;
    emit((here && m.kind == STRUCT ? "" : "struct ") + name + " {");
    std::size_t statement = 0;
    for (std::size_t f = 0; f < record.fields.size(); ++f, ++statement) {
      const FieldDecl& field = record.fields[f];
      bool this_one = here && m.statement == statement;
      std::string type = field.type;
      if (this_one && m.kind == TYPE_TYPO)
        type = m.word +
               type.substr(type.find(' ') == std::string::npos ? type.size() : type.find(' '));
      std::string text = "    " + std::string(field.key ? "key " : "") + type + " " + field.name;
      if (field.dimension)
        text += "[" + std::to_string(field.dimension) + (this_one && m.kind == BRACKET ? "" : "]");
      if (!(this_one && m.kind == SEMICOLON)) text += ";";
      if (!field.comment.empty()) {
        bool unclosed = here && m.kind == COMMENT && m.statement == f;
        text += "  " + comment(field.comment, unclosed);
        if (unclosed) out.line = line;
      }
      if (this_one && (m.kind == SEMICOLON || m.kind == BRACKET || m.kind == TYPE_TYPO))
        out.line = line;
      emit(text);
    }
    for (std::size_t c = 0; c < record.connects.size(); ++c, ++statement) {
      const ConnectDecl& connect = record.connects[c];
      bool this_one = here && (m.kind == SEMICOLON ? m.statement == statement : m.statement == c);
      std::string member = schema.records[connect.member].name;
      std::string key = connect.key;
      if (this_one && m.kind == RECORD_TYPO) member = m.word;
      if (this_one && m.kind == KEY_TYPO) key = m.word;
      std::string text = "    connect " + member;
      if (!key.empty()) text += " key " + key;
      if (!(this_one && m.kind == SEMICOLON)) text += ";";
      if (this_one && (m.kind == SEMICOLON || m.kind == RECORD_TYPO || m.kind == KEY_TYPO))
        out.line = line;
      emit(text);
    }
    if (here && m.kind == BRACE) out.line = line;
    emit(here && m.kind == BRACE ? ";" : "};");
    emit("");
  }
  return out;
}

struct Tally {
  int cases = 0, pointed = 0, named = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int per_kind = 100;
  std::uint64_t seed = 31;
  bool as_compiler = false;
  int show = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--cases" && i + 1 < argc) {
      per_kind = std::atoi(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--as-compiler") {
      as_compiler = true;
    } else if (arg == "--show" && i + 1 < argc) {
      for (int k = 0; k < KIND_COUNT; ++k)
        if (std::strcmp(argv[i + 1], KIND_WORDS[k]) == 0) show = k;
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: mistakes [--cases N] [--seed S] [--as-compiler] [--show KIND]\n");
      return 2;
    }
  }
  Random random(seed);
  Tally tallies[KIND_COUNT];
  Tally all;
  for (int k = 0; k < KIND_COUNT; ++k) {
    Tally& tally = tallies[k];
    while (tally.cases < per_kind) {
      Schema schema = make_schema(random);
      Mistake mistake;
      mistake.kind = static_cast<Kind>(k);
      if (!place_mistake(random, schema, mistake)) continue;
      if (!ddl::analyze(render(schema, Mistake{KIND_COUNT, 0, 0, {}}).source).diagnostics.empty()) {
        std::fprintf(stderr, "mistakes: a schema without a mistake gets diagnostics\n");
        return 1;
      }
      Case c = render(schema, mistake);
      const ddl::Analysis a =
          ddl::analyze(c.source, as_compiler ? ddl::Audience::compiler : ddl::Audience::person);
      // The schema without its mistake gets no diagnostic, so every one is about the mistake:
      // an error, or a warning where the mistake leaves a source the compiler accepts.
      std::size_t errors = a.diagnostics.size();
      const ddl::Diagnostic* first = errors ? &a.diagnostics[0] : nullptr;
      bool pointed = errors == 1 && first->begin.line == c.line;
      bool named = pointed && first->text.find(CAUSE_WORDS[k]) != std::string::npos;
      ++tally.cases;
      tally.pointed += pointed;
      tally.named += named;
      if (show == k && !pointed) {
        std::printf("--- mistake on line %d\n%s", c.line, c.source.c_str());
        for (const ddl::Diagnostic& d : a.diagnostics)
          std::printf("  %d:%d %s [%d]\n", d.begin.line, d.begin.column, d.text.c_str(), d.number);
      }
    }
    all.cases += tally.cases;
    all.pointed += tally.pointed;
    all.named += tally.named;
  }
  std::printf("| mistake | cases | pointed | naming the cause |\n|---|---|---|---|\n");
  auto row = [](const char* name, const Tally& t) {
    std::printf("| %s | %d | %.0f%% | %.0f%% |\n", name, t.cases, 100.0 * t.pointed / t.cases,
                100.0 * t.named / t.cases);
  };
  for (int k = 0; k < KIND_COUNT; ++k)
    row(KIND_NAMES[k], tallies[k]);
  row("all", all);
  return 0;
}
