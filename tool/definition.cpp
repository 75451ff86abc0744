// Loading and decoding definition files for DBDTOOL.
#include "tool/definition.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dbd/checker.h"
#include "dbd/dbd_format.h"

namespace dbdtool {

std::optional<std::string> load_definition(io::FileSystem& fs, io::Console& out,
                                           const std::string& path) {
  io::LoadedFile loaded = io::load_whole_file(fs, path, 0, dbd::MAX_FILE_SIZE);
  switch (loaded.status) {
    case io::LoadedFile::Status::ok: return std::string(loaded.bytes.view());
    case io::LoadedFile::Status::open_failed:
      out.print("%s: cannot open: %s\n", path.c_str(), std::strerror(loaded.error));
      break;
    case io::LoadedFile::Status::no_memory:
      out.print("%s: not enough memory to load it\n", path.c_str());
      break;
    case io::LoadedFile::Status::read_failed:
      out.print("%s: cannot read: %s\n", path.c_str(),
                loaded.error ? std::strerror(loaded.error) : "fewer bytes than its length");
      break;
    case io::LoadedFile::Status::too_large:
      // A regular file says how long it is; a pipe is refused at the first byte too many.
      if (loaded.reported_size > 0)
        out.print("%s: %zu bytes, more than any definition file can hold (%zu)\n", path.c_str(),
                  loaded.reported_size, dbd::MAX_FILE_SIZE);
      else
        out.print("%s: more bytes than any definition file can hold (%zu)\n", path.c_str(),
                  dbd::MAX_FILE_SIZE);
      break;
  }
  return std::nullopt;
}

std::string type_name(std::uint8_t type) {
  const dbd::FieldType* row = dbd::find_field_type(type);
  return row ? std::string(row->keywords) : "?";
}

std::string printable(std::string_view bytes) {
  std::string text;
  char cell[8];
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\')
      text += "\\\\";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else if (dbd::is_printable(c))
      text += ch;
    else {
      std::snprintf(cell, sizeof cell, "\\x%02x", c);
      text += cell;
    }
  }
  return text;
}

std::optional<std::string> Definition::key_field_name(const Connection& c) const {
  if (!c.key_field) return std::nullopt;
  const auto& fields = records[c.member].fields;
  if (*c.key_field >= fields.size()) return std::nullopt;
  return fields[*c.key_field].name;
}

namespace {

// The entries of a checked image, decoded.
struct Entries {
  explicit Entries(std::string_view image)
      : bytes(reinterpret_cast<const std::uint8_t*>(image.data())),
        header(dbd::decode_header(bytes)),
        layout(dbd::Layout::of(header)) {
    for (std::size_t i = 0; i < layout.field_count; ++i)
      fields.push_back(dbd::decode_field(bytes + layout.field_entry(i)));
    for (std::size_t i = 0; i < layout.owner_count; ++i)
      owners.push_back(dbd::decode_owner(bytes + layout.owner_entry(i)));
  }

  const std::uint8_t* bytes;
  dbd::DbdHeader header;
  dbd::Layout layout;
  std::vector<dbd::DbdField> fields;
  std::vector<dbd::DbdOwner> owners;
};

// The version the banner's title line names, or "" when it names none.
std::string version_of(std::string_view image) {
  std::string_view banner = image.substr(0, dbd::BANNER_SIZE);
  std::string_view title = dbd::BANNER_TITLE;
  std::size_t end = banner.find(dbd::BANNER_LINE_END);
  if (banner.substr(0, title.size()) != title || end == std::string_view::npos) return {};
  return std::string(banner.substr(title.size(), end - title.size()));
}

// Connection k from owner entry k and member entry k.
std::vector<Connection> read_connections(const Entries& e) {
  std::vector<Connection> connections;
  for (std::size_t k = 0; k < e.layout.member_count; ++k) {
    const dbd::DbdMember m = dbd::decode_member(e.bytes + e.layout.member_entry(k));
    Connection c;
    c.owner = k < e.owners.size() ? e.owners[k].owner_record : 0;
    c.member = m.member_record;
    if (m.flags & dbd::MEMBER_KEYED) c.key_field = m.key_field;
    connections.push_back(c);
  }
  return connections;
}

// A record's fields, each with its offset within the record.
std::vector<Field> read_fields(const Entries& e, const dbd::DbdRecord& r) {
  std::vector<Field> fields;
  std::size_t offset = 0;
  for (std::size_t i = r.first_field;
       i < std::size_t{r.first_field} + r.field_total && i < e.fields.size(); ++i) {
    const dbd::DbdField& f = e.fields[i];
    Field field;
    field.name = std::string(dbd::name_text(f.name));
    field.type = f.type;
    field.dimension = f.dimension;
    field.length = f.length;
    field.offset = offset;
    field.key = f.key_flags & dbd::FIELD_KEY;
    field.key_number = f.key_number;
    offset += f.length;
    fields.push_back(field);
  }
  return fields;
}

Record read_record(const Entries& e, std::size_t n, std::size_t connection_count) {
  const dbd::DbdRecord r = dbd::decode_record(e.bytes + e.layout.record_entry(n));
  Record record;
  record.name = std::string(dbd::name_text(r.name));
  record.length = r.length;
  record.first_field = r.first_field;
  record.fields = read_fields(e, r);
  // The owner chain ascends, so it ends within owner_count steps.
  std::size_t at = r.first_owner;
  for (std::size_t step = 0; step < r.owner_total && at < e.owners.size(); ++step) {
    record.owners.push_back(e.owners[at].owner_record);
    at = e.owners[at].next_owner;
  }
  for (std::size_t k = r.first_member;
       k < std::size_t{r.first_member} + r.member_total && k < connection_count; ++k)
    record.members.push_back(k);
  return record;
}

}  // namespace

std::optional<Definition> read_definition(std::string_view image, io::Console& out,
                                          const std::string& path) {
  auto findings = dbd::check_definition(image, 1);
  if (!findings.empty()) {
    out.print("%s: %s\n", path.c_str(), findings.front().text().c_str());
    out.print("%s: not a sound definition file; DBDTOOL check lists every fault\n", path.c_str());
    return std::nullopt;
  }
  // From here on every count, index and chain has been checked; the reads below still
  // stay inside the image on their own.
  const Entries entries(image);
  Definition d;
  const auto& prefix = entries.header.prefix;
  d.prefix = std::string(prefix.data(), strnlen(prefix.data(), dbd::PREFIX_SIZE));
  d.version = version_of(image);
  d.connections = read_connections(entries);
  for (std::size_t n = 0; n < entries.layout.record_count; ++n)
    d.records.push_back(read_record(entries, n, d.connections.size()));
  return d;
}

}  // namespace dbdtool
