// gen_crafted: writes definition files that no compiler writes, shaped to make a reader of
// the format do the most work: every record claiming one owner chain, one member run or one
// field run, and a sound file of the largest size the counts allow. DBDTOOL must answer on each
// in time that grows with the file, not with its square.
//
//   gen_crafted --shape SHAPE --records N -o FILE
//
// Shapes:
//   owner-chain   N records and N owner entries on one ascending chain, which every record
//                 names as its own (first_owner 0, owner_total N)
//   member-run    N records and N member entries, every record claiming the whole member
//                 section as its chain
//   field-run     N records and N fields, every record claiming the whole field section
//   sound         N records of one field each, record i the owner of record i + 1: a sound
//                 file of N records, N fields and N - 1 connections
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbd/dbd_format.h"

namespace {

struct Counts {
  std::size_t records = 0, owners = 0, members = 0, fields = 0;
};

class Image {
 public:
  explicit Image(const Counts& c) {
    dbd::DbdHeader header;
    header.banner = dbd::make_banner();
    header.record_count = static_cast<std::uint16_t>(c.records);
    header.owner_count = static_cast<std::uint16_t>(c.owners);
    header.member_count = static_cast<std::uint16_t>(c.members);
    header.field_count = static_cast<std::uint16_t>(c.fields);
    std::memcpy(header.prefix.data(), "bench", 5);
    layout_ = dbd::Layout::of(header);
    bytes_.assign(layout_.file_size(), 0);
    dbd::encode(header, bytes_.data());
  }

  void record(std::size_t n, const dbd::DbdRecord& r) {
    dbd::encode(r, bytes_.data() + layout_.record_entry(n));
  }
  void owner(std::size_t n, const dbd::DbdOwner& o) {
    dbd::encode(o, bytes_.data() + layout_.owner_entry(n));
  }
  void member(std::size_t n, const dbd::DbdMember& m) {
    dbd::encode(m, bytes_.data() + layout_.member_entry(n));
  }
  void field(std::size_t n, const dbd::DbdField& f) {
    dbd::encode(f, bytes_.data() + layout_.field_entry(n));
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  dbd::Layout layout_;
  std::vector<std::uint8_t> bytes_;
};

std::uint16_t u16(std::size_t n) {
  return static_cast<std::uint16_t>(n);
}

// Names that sort in record order: "r" and five digits.
dbd::Name record_name(std::size_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "r%05zu", n);
  return dbd::make_name(text);
}

dbd::DbdField int_field() {
  dbd::DbdField f;
  f.type = dbd::TYPE_INT;
  f.length = 2;
  f.dimension = 1;
  f.name = dbd::make_name("f");
  return f;
}

// Record n with a name and nothing else; the shapes fill in what they share.
dbd::DbdRecord plain_record(std::size_t n) {
  dbd::DbdRecord r;
  r.name = record_name(n);
  return r;
}

Image owner_chain(std::size_t n) {
  Image image({n, n, n, 0});
  for (std::size_t i = 0; i < n; ++i) {
    dbd::DbdRecord r = plain_record(i);
    r.owner_total = u16(n);
    image.record(i, r);
    image.owner(i, {u16(i + 1 == n ? dbd::NO_ENTRY : i + 1), u16(i)});
    image.member(i, {dbd::NO_ENTRY, u16(i), 0, 0, 0});
  }
  return image;
}

Image member_run(std::size_t n) {
  Image image({n, n, n, 0});
  for (std::size_t i = 0; i < n; ++i) {
    dbd::DbdRecord r = plain_record(i);
    r.member_total = u16(n);
    image.record(i, r);
    image.owner(i, {dbd::NO_ENTRY, u16(i)});
    image.member(i, {u16(i + 1 == n ? dbd::NO_ENTRY : i + 1), u16(i), 0, 0, 0});
  }
  return image;
}

Image field_run(std::size_t n) {
  Image image({n, 0, 0, n});
  for (std::size_t i = 0; i < n; ++i) {
    dbd::DbdRecord r = plain_record(i);
    r.field_total = u16(n);
    r.length = u16(2 * n);
    image.record(i, r);
    image.field(i, int_field());
  }
  return image;
}

// Record i owns record i + 1: connection i is owner entry i (the one entry of record i + 1's
// owner chain) and member entry i (the one entry of record i's member chain).
Image sound(std::size_t n) {
  const std::size_t connections = n - 1;
  Image image({n, connections, connections, n});
  for (std::size_t i = 0; i < n; ++i) {
    dbd::DbdRecord r = plain_record(i);
    if (i > 0) {
      r.first_owner = u16(i - 1);
      r.owner_total = 1;
    }
    if (i < connections) {
      r.first_member = u16(i);
      r.member_total = 1;
      image.owner(i, {dbd::NO_ENTRY, u16(i)});
      image.member(i, {dbd::NO_ENTRY, u16(i + 1), 0, 0, 0});
    }
    r.first_field = u16(i);
    r.field_total = 1;
    r.length = 2;
    image.record(i, r);
    image.field(i, int_field());
  }
  return image;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: gen_crafted --shape owner-chain|member-run|field-run|sound --records N "
               "-o FILE\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string shape, path;
  std::size_t records = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--shape")
      shape = argv[i + 1];
    else if (option == "--records")
      records = std::strtoul(argv[i + 1], nullptr, 10);
    else if (option == "-o")
      path = argv[i + 1];
    else
      usage();
  }
  if (path.empty() || records < 2 || records > dbd::MAX_COUNT) usage();
  Image image = shape == "owner-chain" ? owner_chain(records)
                : shape == "member-run"  ? member_run(records)
                : shape == "field-run"   ? field_run(records)
                : shape == "sound"       ? sound(records)
                                         : (usage(), Image({}));
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(image.bytes().data(), 1, image.bytes().size(), out) !=
                  image.bytes().size() ||
      std::fclose(out) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
