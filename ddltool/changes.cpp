// The older version of a schema for DDLTOOL doc --compare, and the comparison's changes in the
// site's terms.
#include "ddltool/changes.h"

#include "dbd/dbd_format.h"
#include "dbd/field_types.h"
#include "io/file_io.h"

namespace ddltool {

// Records come out in the order of analysis.name_order, each index naming an entry of
// analysis.records. A record keeps its name and size, and its fields get their types' bits from
// dbd::FIELD_TYPES. Owners follow the owner chain, and members are a run of member indices.
dbd::Definition compiled_definition(const ddl::Analysis& analysis) {
  dbd::Definition definition;
  definition.prefix = analysis.prefix;
  definition.records.reserve(analysis.name_order.size());
  for (std::uint32_t index : analysis.name_order) {
    const ddl::Record& source = analysis.records[index];
    dbd::Record& record = definition.records.emplace_back();
    record.name = source.name;
    record.length = source.size;
    // A record without fields gets first_field 0, whatever its source entry holds.
    record.first_field = source.field_count ? source.first_field : 0;
    record.fields.reserve(source.field_count);
    for (const ddl::Field& f : analysis.fields_of(source))
      record.fields.push_back({std::string(f.name), dbd::FIELD_TYPES[f.type].bits, f.dimension,
                               f.size, f.offset, f.key, f.key_number});
    // The owner chain ascends through the owner entries; the member entries are a run.
    std::size_t at = source.first_owner;
    // The walk ends after owner_total steps, or as soon as the index falls outside
    // analysis.owners, whichever comes first. So no chain value can make it read past the owner
    // entries.
    for (std::size_t step = 0; step < source.owner_total && at < analysis.owners.size(); ++step) {
      record.owners.push_back(analysis.owners[at].owner_record);
      at = analysis.owners[at].next_owner;
    }
    // The widened sum cannot wrap. With first_member 4 and member_total 2, the record gets members
    // 4 and 5.
    for (std::size_t k = source.first_member;
         k < std::size_t{source.first_member} + source.member_total; ++k)
      record.members.push_back(k);
  }
  // Connection k is owner entry k and member entry k.
  definition.connections.reserve(analysis.members.size());
  // There is one connection per member entry. owners[k] is read for the same k, so owners must
  // hold at least as many entries as members.
  for (std::size_t k = 0; k < analysis.members.size(); ++k) {
    const dbd::DbdMember& member = analysis.members[k];
    dbd::Connection& c = definition.connections.emplace_back();
    c.owner = analysis.owners[k].owner_record;
    c.member = member.member_record;
    // An unkeyed member leaves key_field as the Connection's default.
    if (member.flags & dbd::MEMBER_KEYED) c.key_field = member.key_field;
  }
  return definition;
}

namespace {

// Either sign is enough. A file named *.dbd is decoded as a definition file even when its bytes
// read as a source.
bool names_definition_file(const std::string& path, std::string_view bytes) {
  return path.ends_with(".dbd") || bytes.starts_with(dbd::BANNER_TITLE);
}

}  // namespace

std::optional<dbd::Definition> load_older_version(const Invocation& invocation,
                                                  const std::string& path) {
  // Read as a source may be (a definition file is far smaller), with a byte for the end
  // marker a source is analysed with.
  io::LoadedFile loaded = io::load_whole_file(invocation.fs, path, 1, ddl::MAX_SOURCE_SIZE);
  if (loaded.status != io::LoadedFile::Status::ok) {
    shell::print_load_failure(invocation.err, path, loaded, "a source", ddl::MAX_SOURCE_SIZE);
    return std::nullopt;
  }
  // The spare byte loaded at the end is not part of the file's bytes.
  const std::size_t size = loaded.bytes.size() - 1;
  const std::string_view bytes(loaded.bytes.data(), size);
  if (names_definition_file(path, bytes)) {
    // Size is checked before decoding, so a file too large for the format is refused with its size
    // limit rather than a decoding fault.
    if (size > dbd::MAX_FILE_SIZE) {
      invocation.err.print("%s: larger than any definition file can be (%zu bytes)\n", path.c_str(),
                           dbd::MAX_FILE_SIZE);
      return std::nullopt;
    }
    dbd::DecodedDefinition decoded = dbd::decode_definition(bytes);
    // The first fault is printed, then a line saying the file is not a sound definition file, both
    // under the path.
    if (decoded.fault) {
      const std::string fault = decoded.fault->text();
      invocation.err.print("%s: %s\n%s: not a sound definition file\n", path.c_str(), fault.c_str(),
                           path.c_str());
      return std::nullopt;
    }
    return std::move(decoded.definition);
  }
  // The end marker goes into the spare byte, and the view passed includes it. This lets the source
  // be analysed in place without a copy.
  loaded.bytes.data()[size] = ddl::END_MARKER;
  const ddl::Analysis analysis = ddl::analyze_in_place(
      {loaded.bytes.data(), loaded.bytes.size()}, ddl::Audience::compiler, kCompilerDiagnostics);
  // Diagnostics are printed whether or not the source fails, without lint hazards.
  print_diagnostics(path, analysis, false, invocation.err);
  // Warnings alone still give a definition. Errors or a stop give nothing.
  if (analysis.error_count > 0 || analysis.stops()) return std::nullopt;
  return compiled_definition(analysis);
}

namespace {

// Every verdict has a case. "changed" is reached only for a value outside the listed ones.
std::string_view verdict_word(dbd::Verdict verdict) {
  switch (verdict) {
    case dbd::Verdict::added: return "added";
    case dbd::Verdict::removed: return "removed";
    case dbd::Verdict::renamed: return "renamed";
    case dbd::Verdict::moved: return "moved";
    case dbd::Verdict::resized: return "resized";
    case dbd::Verdict::retyped: return "retyped";
    case dbd::Verdict::rekeyed: return "rekeyed";
    case dbd::Verdict::reconnected: return "reconnected";
    case dbd::Verdict::prefix: return "prefix changed";
  }
  return "changed";
}

// Records and any unlisted kind map to the site's record subject.
docsite::Change::Subject site_subject(dbd::Subject::Kind kind) {
  switch (kind) {
    case dbd::Subject::Kind::prefix: return docsite::Change::Subject::prefix;
    case dbd::Subject::Kind::renumbering: return docsite::Change::Subject::renumbering;
    case dbd::Subject::Kind::field: return docsite::Change::Subject::field;
    case dbd::Subject::Kind::connection: return docsite::Change::Subject::connection;
    case dbd::Subject::Kind::record: break;
  }
  return docsite::Change::Subject::record;
}

}  // namespace

// Each change gives one site change, in the same order. Its text is the subject's item words
// followed by what changed. A record number is set only when the change carries a new one, and
// count is narrowed to 32 bits.
docsite::Comparison site_comparison(const std::vector<dbd::Change>& changes, std::string old_name) {
  docsite::Comparison comparison;
  comparison.old_name = std::move(old_name);
  comparison.changes.reserve(changes.size());
  for (const dbd::Change& c : changes) {
    docsite::Change& shown = comparison.changes.emplace_back();
    shown.subject = site_subject(c.subject.kind);
    shown.verdict = verdict_word(c.verdict);
    shown.breaking = c.breaking;
    shown.record = c.subject.record;
    shown.text = dbd::item_words(c.subject) + c.what;
    shown.reason = c.reason;
    if (c.new_number) shown.record_number = static_cast<std::uint32_t>(*c.new_number);
    shown.count = static_cast<std::uint32_t>(c.count);
  }
  return comparison;
}

}  // namespace ddltool
