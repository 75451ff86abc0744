// The definition file writer. The image is encoded entry by entry into the output's pieces.
#include "compiler/dbd_writer.h"

#include <algorithm>

#include "compiler/output_pieces.h"

namespace schemac {

namespace {

dbd::DbdHeader header_of(const ddl::Analysis& a) {
  dbd::DbdHeader header;
  header.banner = dbd::make_banner();
  header.record_count = static_cast<std::uint16_t>(a.records.size());
  header.owner_count = static_cast<std::uint16_t>(a.owners.size());
  header.member_count = static_cast<std::uint16_t>(a.members.size());
  header.field_count = static_cast<std::uint16_t>(a.fields.size());
  std::copy(a.prefix.begin(), a.prefix.end(), header.prefix.begin());
  return header;
}

dbd::DbdRecord entry_of(const ddl::Record& r) {
  dbd::DbdRecord entry;
  entry.first_owner = r.first_owner;
  entry.owner_total = r.owner_total;
  entry.first_member = r.first_member;
  entry.member_total = r.member_total;
  // A record without fields has first_field 0, as every "first" of an empty run.
  entry.first_field = static_cast<std::uint16_t>(r.field_count ? r.first_field : 0);
  entry.field_total = static_cast<std::uint16_t>(r.field_count);
  entry.length = static_cast<std::uint16_t>(r.size);
  entry.name = dbd::make_name(r.name);
  return entry;
}

dbd::DbdField entry_of(const ddl::Field& f) {
  dbd::DbdField entry;
  entry.type = dbd::FIELD_TYPES[f.type].bits;
  entry.length = f.size;
  entry.dimension = f.dimension;
  entry.name = dbd::make_name(f.name);
  entry.key_number = f.key_number;
  entry.key_flags = f.key ? dbd::FIELD_KEY : 0;
  return entry;
}

// One entry of `size` bytes, encoded in place at the end of the output.
template <class Entry>
void put(OutputPieces& out, const Entry& entry, std::size_t size) {
  dbd::encode(entry, reinterpret_cast<std::uint8_t*>(out.room(size)));
  out.advance(size);
}

// The counts of the header are the sizes of the analysis's vectors, so the entries that
// follow it fill the file to its end, each where the layout puts it. A source without errors
// fits every count and length in 16 bits.
void emit_dbd(const ddl::Analysis& a, OutputPieces& out) {
  put(out, header_of(a), dbd::HEADER_SIZE);
  for (std::uint32_t index : a.name_order)
    put(out, entry_of(a.records[index]), dbd::RECORD_SIZE);
  for (const dbd::DbdOwner& owner : a.owners)
    put(out, owner, dbd::OWNER_SIZE);
  for (const dbd::DbdMember& member : a.members)
    put(out, member, dbd::MEMBER_SIZE);
  for (const ddl::Field& field : a.fields)
    put(out, entry_of(field), dbd::FIELD_SIZE);
}

}  // namespace

std::string build_dbd_image(const ddl::Analysis& analysis) {
  OutputPieces out;
  emit_dbd(analysis, out);
  return out.text();
}

void write_dbd_file(const ddl::Analysis& analysis, io::OutputFile& file, Diagnostics& diagnostics) {
  if (int error = file.open()) diagnostics.fatal(fatal::opening_dbd, error, file.path());
  OutputPieces out(file);
  emit_dbd(analysis, out);
  int error = out.finish();
  if (!error) error = file.finish();
  if (error) {
    file.abandon();
    stop_writing_dbd(file, error, diagnostics);
  }
}

void stop_writing_dbd(const io::OutputFile& file, int error, Diagnostics& diagnostics) {
  diagnostics.fatal(fatal::writing_dbd, error, file.path());
}

}  // namespace schemac
