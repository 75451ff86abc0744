// ddl: a source from which SCHEMAC writes the same definition file, byte for byte.
//
// What a source decides and what it does not: records are numbered by name, so their order
// in the source matters only for the field section, which holds each record's fields in the
// order the records were declared; records without fields may stand anywhere. Owner and
// member entries are laid out owner by owner in record-number order, each owner's
// connections in the order of its `connect` statements, so a record's member chain fixes
// the order of its connect statements and nothing else does: every owner chain then
// follows, ascending through the entries as the file requires. Whatever a source cannot
// say (a notice other than SCHEMAC's, a name the scanner reads as something else, a key
// field that is not the first of its name) is named and refused.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "dbd/dbd_format.h"
#include "dbdtool/dbdtool.h"
#include "ddl/scanner.h"

namespace dbdtool {

namespace {

// Whether the language reads `spelled` back as one token of `kind` (or of `other_kind`)
// whose kept text is `text`, with nothing after it and no error (a constant cut is one).
bool reads_back_as(std::string_view spelled, std::string_view text, ddl::Token kind,
                   ddl::Token other_kind = ddl::TK_NONE) {
  std::optional<ddl::Lexeme> token = ddl::single_token(spelled);
  if (!token || (token->kind != kind && token->kind != other_kind)) return false;
  if (token->kind == ddl::TK_CONSTANT && token->cut()) return false;
  return ddl::kept_text(spelled, *token) == text;
}

// How a source spells a name so that the compiler reads it back: as it is, or, for a name as
// long as the compiler keeps, with one more byte that the compiler cuts off with a warning.
// That is how a source gives a 31-digit name, which alone would read as a number.
std::optional<std::string> name_spelling(std::string_view name) {
  if (reads_back_as(name, name, ddl::TK_IDENT)) return std::string(name);
  std::string longer = std::string(name) + "x";
  if (name.size() == dbd::MAX_NAME_LENGTH && reads_back_as(longer, name, ddl::TK_IDENT))
    return longer;
  return std::nullopt;
}

// The same for the prefix, which the parser cuts to five bytes: a five-letter keyword such
// as "float" is given as "floatx".
std::optional<std::string> prefix_spelling(std::string_view prefix) {
  using ddl::TK_CONSTANT, ddl::TK_IDENT;
  if (reads_back_as(prefix, prefix, TK_IDENT, TK_CONSTANT)) return std::string(prefix);
  std::string longer = std::string(prefix) + "x";
  if (prefix.size() == dbd::MAX_PREFIX_LENGTH &&
      reads_back_as(longer, longer, TK_IDENT, TK_CONSTANT))
    return longer;
  return std::nullopt;
}

struct Refusal {
  std::size_t offset;
  std::string what;
};

class Decompiler {
 public:
  Decompiler(std::string_view image, const Definition& d)
      : image_(image),
        d_(d),
        layout_(dbd::Layout::of(
            dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data())))),
        prefix_(prefix_spelling(d.prefix)) {
    for (const Record& r : d.records) {
      records_.push_back(name_spelling(r.name));
      auto& fields = fields_.emplace_back();
      for (const Field& f : r.fields)
        fields.push_back(name_spelling(f.name));
    }
  }

  // Everything no source can say, in the order of the file: the header, the records, the
  // member entries, then the fields, as the sections follow each other.
  std::vector<Refusal> refusals() const {
    std::vector<Refusal> found;
    refuse_banner(found);
    if (!prefix_)
      found.push_back({dbd::header_at::prefix, "header: prefix \"" + printable(d_.prefix) +
                                                   "\" does not read back as one word"});
    for (std::size_t n = 0; n < d_.records.size(); ++n)
      if (!records_[n])
        found.push_back({layout_.record_entry(n) + dbd::record_at::name,
                         record_label(n) + ": the name does not read back as one identifier"});
    refuse_members(found);
    refuse_fields(found);
    return found;
  }

  void write_source(io::Console& out) const {
    out.print("prefix %s;\n", prefix_->c_str());
    for (std::size_t n : declaration_order())
      write_record(n, out);
  }

 private:
  void refuse_banner(std::vector<Refusal>& found) const {
    const auto banner = dbd::make_banner();
    if (std::equal(banner.begin(), banner.end(), image_.begin())) return;
    found.push_back(
        {dbd::BANNER_TITLE.size() + dbd::DB_VERSION.size() + dbd::BANNER_LINE_END.size(),
         "header: the banner's notice is not the one SCHEMAC writes"});
  }

  // The compiler keys a connection on the first field of the name its statement gives. A
  // member of few fields is searched from its first; a larger one has the first field of each
  // of its names found once, however many connections are keyed on it.
  void refuse_members(std::vector<Refusal>& found) const {
    constexpr std::size_t kSearchedUpTo = 16;
    std::unordered_map<std::size_t, std::unordered_map<std::string_view, std::size_t>> first_of;
    for (std::size_t k = 0; k < d_.connections.size(); ++k) {
      const Connection& c = d_.connections[k];
      if (!c.key_field) continue;
      const auto& fields = d_.records[c.member].fields;
      const std::string& name = fields[*c.key_field].name;
      std::size_t first = 0;
      if (fields.size() <= kSearchedUpTo) {
        while (fields[first].name != name)
          ++first;
      } else {
        auto& index = first_of[c.member];
        if (index.empty())
          for (std::size_t f = 0; f < fields.size(); ++f)
            index.try_emplace(fields[f].name, f);
        first = index.at(name);
      }
      if (first == *c.key_field) continue;
      found.push_back({layout_.member_entry(k) + dbd::member_at::key_field,
                       "member entry " + std::to_string(k) + " (" + record_label(c.owner) +
                           " owns " + record_label(c.member) + "): keyed on field " +
                           std::to_string(*c.key_field) + ", but a source naming \"" +
                           printable(fields[first].name) + "\" keys it on field " +
                           std::to_string(first)});
    }
  }

  void refuse_fields(std::vector<Refusal>& found) const {
    for (std::size_t n = 0; n < d_.records.size(); ++n) {
      const Record& r = d_.records[n];
      for (std::size_t f = 0; f < r.fields.size(); ++f)
        if (!fields_[n][f])
          found.push_back({layout_.field_entry(r.first_field + f) + dbd::field_at::name,
                           "field " + std::to_string(r.first_field + f) + " \"" +
                               printable(r.fields[f].name) + "\" of " + record_label(n) +
                               ": the name does not read back as one identifier"});
    }
  }

  std::string record_label(std::size_t n) const {
    return "record " + std::to_string(n) + " \"" + printable(d_.records[n].name) + "\"";
  }

  // The records with fields in the order of their fields in the section; those without
  // merged in by record number, so that a file whose sections agree reads in number order.
  std::vector<std::size_t> declaration_order() const {
    std::vector<std::size_t> with_fields, without;
    for (std::size_t n = 0; n < d_.records.size(); ++n)
      (d_.records[n].fields.empty() ? without : with_fields).push_back(n);
    std::sort(with_fields.begin(), with_fields.end(), [this](std::size_t a, std::size_t b) {
      return d_.records[a].first_field < d_.records[b].first_field;
    });
    std::vector<std::size_t> order;
    std::size_t a = 0, b = 0;
    while (a < with_fields.size() || b < without.size()) {
      bool take_without =
          a == with_fields.size() || (b < without.size() && without[b] < with_fields[a]);
      order.push_back(take_without ? without[b++] : with_fields[a++]);
    }
    return order;
  }

  void write_record(std::size_t n, io::Console& out) const {
    const Record& r = d_.records[n];
    out.print("\nstruct %s\n    {\n", records_[n]->c_str());
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      const Field& f = r.fields[i];
      out.print("    %s%s %s", f.key ? "key " : "",
                std::string(dbd::find_field_type(f.type)->keywords).c_str(),
                fields_[n][i]->c_str());
      if (f.dimension > 1) out.print("[%zu]", f.dimension);
      out.write(";\n");
    }
    // Along the member chain: the order of the statements is the order of the chain.
    for (std::size_t k : r.members) {
      const Connection& c = d_.connections[k];
      out.print("    connect %s", records_[c.member]->c_str());
      if (c.key_field) out.print(" key %s", fields_[c.member][*c.key_field]->c_str());
      out.write(";\n");
    }
    out.write("    };\n");
  }

  std::string_view image_;
  const Definition& d_;
  dbd::Layout layout_;
  // How the source spells each name; nothing for a name no source gives.
  std::optional<std::string> prefix_;
  std::vector<std::optional<std::string>> records_;
  std::vector<std::vector<std::optional<std::string>>> fields_;
};

}  // namespace

int write_ddl(std::string_view image, const Definition& definition, io::Console& out,
              io::Console& err, const std::string& path) {
  Decompiler decompiler(image, definition);
  std::vector<Refusal> refusals = decompiler.refusals();
  if (refusals.empty()) {
    decompiler.write_source(out);
    return kOk;
  }
  for (const Refusal& r : refusals)
    err.print("%s: offset %zu: %s\n", path.c_str(), r.offset, r.what.c_str());
  err.print("%s: no source can give this file\n", path.c_str());
  return kFound;
}

}  // namespace dbdtool
