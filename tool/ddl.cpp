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
#include <map>

#include "compiler/diagnostics.h"
#include "compiler/scanner.h"
#include "dbd/dbd_format.h"
#include "tool/dbdtool.h"

namespace dbdtool {

namespace {

// Whether the compiler's own scanner reads `text` back as one token of `kind` (or of
// `other_kind`) with the same text, and nothing after it.
bool reads_back_as(std::string_view text, schemac::Token kind,
                   schemac::Token other_kind = schemac::TK_NONE) {
  io::Console quiet;
  schemac::Diagnostics diagnostics(quiet);
  const auto source = schemac::SourceBuffer::from_text(text);
  schemac::Scanner scanner(source, diagnostics);
  try {
    schemac::Token token = scanner.next_token(true);
    bool same = (token == kind || token == other_kind) && scanner.text() == text;
    return same && scanner.next_token(true) == schemac::TK_EOF && diagnostics.error_count() == 0;
  } catch (const schemac::FatalStop&) {
    return false;  // a "/*" in a prefix opens a comment that never ends
  }
}

bool is_identifier(std::string_view name) {
  return reads_back_as(name, schemac::TK_IDENT);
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
            dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data())))) {}

  // Everything no source can say, in the order of the file.
  std::vector<Refusal> refusals() const {
    std::vector<Refusal> found;
    refuse_banner(found);
    if (!reads_back_as(d_.prefix, schemac::TK_IDENT, schemac::TK_CONSTANT))
      found.push_back({dbd::header_at::prefix, "header: prefix \"" + printable(d_.prefix) +
                                                   "\" does not read back as one word"});
    for (std::size_t n = 0; n < d_.records.size(); ++n)
      if (!is_identifier(d_.records[n].name))
        found.push_back({layout_.record_entry(n) + dbd::record_at::name,
                         record_label(n) + ": the name does not read back as one identifier"});
    refuse_members(found);
    refuse_fields(found);
    return found;
  }

  void write_source(io::Console& out) const {
    out.print("prefix %s;\n", d_.prefix.c_str());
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

  // The compiler keys a connection on the first field of the name its statement gives.
  void refuse_members(std::vector<Refusal>& found) const {
    for (std::size_t k = 0; k < d_.connections.size(); ++k) {
      const Connection& c = d_.connections[k];
      if (!c.key_field) continue;
      const auto& fields = d_.records[c.member].fields;
      std::size_t first = 0;
      while (fields[first].name != fields[*c.key_field].name)
        ++first;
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
        if (!is_identifier(r.fields[f].name))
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
    out.print("\nstruct %s\n    {\n", r.name.c_str());
    for (const Field& f : r.fields) {
      out.print("    %s%s %s", f.key ? "key " : "",
                std::string(dbd::find_field_type(f.type)->keywords).c_str(), f.name.c_str());
      if (f.dimension > 1) out.print("[%zu]", f.dimension);
      out.write(";\n");
    }
    // Along the member chain: the order of the statements is the order of the chain.
    for (std::size_t k : r.members) {
      const Connection& c = d_.connections[k];
      out.print("    connect %s", d_.records[c.member].name.c_str());
      if (auto key = d_.key_field_name(c)) out.print(" key %s", key->c_str());
      out.write(";\n");
    }
    out.write("    };\n");
  }

  std::string_view image_;
  const Definition& d_;
  dbd::Layout layout_;
};

}  // namespace

int write_ddl(std::string_view image, const Definition& definition, io::Console& out,
              const std::string& path) {
  Decompiler decompiler(image, definition);
  std::vector<Refusal> refusals = decompiler.refusals();
  if (refusals.empty()) {
    decompiler.write_source(out);
    return kOk;
  }
  std::stable_sort(refusals.begin(), refusals.end(),
                   [](const Refusal& a, const Refusal& b) { return a.offset < b.offset; });
  for (const Refusal& r : refusals)
    out.print("%s: offset %zu: %s\n", path.c_str(), r.offset, r.what.c_str());
  out.print("%s: no source can give this file\n", path.c_str());
  return kFound;
}

}  // namespace dbdtool
