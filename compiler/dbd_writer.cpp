// The definition file writer. The image is assembled in memory in one allocation and
// written with as few calls as the file system allows.
#include "compiler/dbd_writer.h"

#include <algorithm>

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

}  // namespace

// The counts of the header are the sizes of the analysis's vectors, so the entries written
// below tile the image from the header to its end: zeroing it first would only be overwritten.
// A source without errors fits every count and length in 16 bits.
DbdImage build_dbd_image(const ddl::Analysis& a) {
  dbd::DbdHeader header = header_of(a);
  dbd::Layout layout = dbd::Layout::of(header);
  DbdImage image{std::make_unique_for_overwrite<std::uint8_t[]>(layout.file_size()),
                 layout.file_size()};
  std::uint8_t* bytes = image.bytes.get();

  dbd::encode(header, bytes);
  std::size_t n = 0;
  for (std::uint32_t index : a.name_order)
    dbd::encode(entry_of(a.records[index]), bytes + layout.record_entry(n++));
  for (std::size_t i = 0; i < a.owners.size(); ++i)
    dbd::encode(a.owners[i], bytes + layout.owner_entry(i));
  for (std::size_t i = 0; i < a.members.size(); ++i)
    dbd::encode(a.members[i], bytes + layout.member_entry(i));
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    dbd::encode(entry_of(a.fields[i]), bytes + layout.field_entry(i));
  return image;
}

void write_dbd_file(const ddl::Analysis& analysis, io::OutputFile& file, Diagnostics& diagnostics) {
  if (int error = file.open()) diagnostics.fatal(Fatal::opening_dbd, error, file.path().c_str());
  int error = file.write(build_dbd_image(analysis).view());
  if (!error) error = file.finish();
  if (error) {
    file.abandon();
    stop_writing_dbd(file, error, diagnostics);
  }
}

void stop_writing_dbd(const io::OutputFile& file, int error, Diagnostics& diagnostics) {
  diagnostics.fatal(Fatal::writing_dbd, error, file.path().c_str());
}

}  // namespace schemac
