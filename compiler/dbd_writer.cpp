// The definition file writer. The image is assembled in memory in one allocation and
// written with as few calls as the file system allows.
#include "compiler/dbd_writer.h"

namespace schemac {

// The counts of the header are the sizes of the schema's vectors, so the entries written
// below tile the image from the header to its end: zeroing it first would only be overwritten.
DbdImage build_dbd_image(const Schema& schema) {
  dbd::DbdHeader header = schema.header;
  header.banner = dbd::make_banner();
  dbd::Layout layout = dbd::Layout::of(header);
  DbdImage image{std::make_unique_for_overwrite<std::uint8_t[]>(layout.file_size()),
                 layout.file_size()};
  std::uint8_t* bytes = image.bytes.get();

  dbd::encode(header, bytes);
  std::size_t n = 0;
  for (std::uint32_t index : schema.name_order())
    dbd::encode(schema.records[index].entry, bytes + layout.record_entry(n++));
  for (std::size_t i = 0; i < schema.owners.size(); ++i)
    dbd::encode(schema.owners[i], bytes + layout.owner_entry(i));
  for (std::size_t i = 0; i < schema.members.size(); ++i)
    dbd::encode(schema.members[i], bytes + layout.member_entry(i));
  for (std::size_t i = 0; i < schema.fields.size(); ++i)
    dbd::encode(schema.fields[i], bytes + layout.field_entry(i));
  return image;
}

void write_dbd_file(const Schema& schema, io::OutputFile& file, Diagnostics& diagnostics) {
  if (int error = file.open()) diagnostics.fatal(Fatal::opening_dbd, error, file.path().c_str());
  int error = file.write(build_dbd_image(schema).view());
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
