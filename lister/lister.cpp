// The definition lister.
#include "lister/lister.h"

#include <new>

#include "dbd/dbd_format.h"
#include "dbd/invariants.h"

namespace catview {

namespace {

const std::uint8_t* bytes_of(std::string_view image) {
  return reinterpret_cast<const std::uint8_t*>(image.data());
}

// The field type as the report shows it: "unsigned " when that bit is set, then the base
// type when exactly one base bit is set.
std::string type_text(std::uint8_t type) {
  std::string text = (type & dbd::TYPE_UNSIGNED) ? "unsigned " : "";
  switch (type & ~dbd::TYPE_UNSIGNED) {
    case dbd::TYPE_CHAR: return text + "char";
    case dbd::TYPE_INT: return text + "int";
    case dbd::TYPE_SHORT: return text + "short";
    case dbd::TYPE_LONG: return text + "long";
    case dbd::TYPE_FLOAT: return text + "float";
    case dbd::TYPE_DOUBLE: return text + "double";
    default: return text;
  }
}

std::string record_name(std::string_view image, const dbd::Layout& layout, std::size_t number) {
  const dbd::DbdRecord r = dbd::decode_record(bytes_of(image) + layout.record_entry(number));
  return std::string(dbd::name_text(r.name));
}

}  // namespace

std::string load_definition_file(io::FileSystem& fs, io::Console& console,
                                 const std::string& path) {
  io::LoadedFile loaded = io::load_whole_file(fs, path, 0);
  switch (loaded.status) {
    case io::LoadedFile::Status::ok: return std::move(loaded.bytes);
    case io::LoadedFile::Status::open_failed:
      console.print("Fatal Error (%d) : opening [%s]\n", loaded.error, path.c_str());
      break;
    case io::LoadedFile::Status::no_memory:
      console.print("Fatal Error (%d) : insufficient memory\n", 12);
      break;
    case io::LoadedFile::Status::read_failed:
      console.print("Fatal Error (%d) : reading [%s]\n", loaded.error, path.c_str());
      break;
  }
  throw FatalStop{1};
}

std::optional<std::string> find_listing_damage(std::string_view image) {
  if (auto damage = dbd::check_readable(image)) return damage->detail;
  return std::nullopt;
}

void print_definition_report(std::string_view image, io::Console& out) {
  const std::uint8_t* bytes = bytes_of(image);
  const dbd::DbdHeader header = dbd::decode_header(bytes);
  const dbd::Layout layout = dbd::Layout::of(header);

  out.write("Database Definition Display Utility\n\n");
  out.print("Database Prefix:   \"%.5s\"\n", header.prefix.data());
  out.print("Total Records:     %u\n", unsigned{header.record_count});
  out.print("Total Owners:      %u\n", unsigned{header.owner_count});
  out.print("Total Members:     %u\n", unsigned{header.member_count});
  out.print("Total Fields:      %u\n\n", unsigned{header.field_count});

  out.write(
      "                                         Tot  Frst   Tot  Frst   Tot  Frst\n"
      "Number Record Name              Length   Own   Own   Mem   Mem   Fld   Fld\n"
      "--------------------------------------------------------------------------\n");
  for (unsigned n = 0; n < layout.record_count; ++n) {
    const dbd::DbdRecord r = dbd::decode_record(bytes + layout.record_entry(n));
    out.print("%-5.1u  %-24s  %5.1u %5.1u %5.1u %5.1u %5.1u %5.1u %5.1u\n", n,
              std::string(dbd::name_text(r.name)).c_str(), unsigned{r.length},
              unsigned{r.owner_total}, unsigned{r.first_owner}, unsigned{r.member_total},
              unsigned{r.first_member}, unsigned{r.field_total}, unsigned{r.first_field});
  }

  out.write(
      "\nNumber Owner Name               Owner Number   Next Owner\n"
      "---------------------------------------------------------\n");
  for (unsigned n = 0; n < layout.owner_count; ++n) {
    const dbd::DbdOwner o = dbd::decode_owner(bytes + layout.owner_entry(n));
    out.print("%-5.1d  %-24s        %5.1u        %5.1u\n", static_cast<int>(n),
              record_name(image, layout, o.owner_record).c_str(), unsigned{o.owner_record},
              unsigned{o.next_owner});
  }

  out.write(
      "\nNumber Member Name              Member Number  Next Member  Key  Fld Nbr\n"
      "------------------------------------------------------------------------\n");
  for (unsigned n = 0; n < layout.member_count; ++n) {
    const dbd::DbdMember m = dbd::decode_member(bytes + layout.member_entry(n));
    out.print("%-5.1d  %-24s         %5.1u        %5.1u  %s    %5.1u\n", static_cast<int>(n),
              record_name(image, layout, m.member_record).c_str(), unsigned{m.member_record},
              unsigned{m.next_member}, (m.flags & dbd::MEMBER_KEYED) ? "Yes" : "No ",
              unsigned{m.key_field});
  }

  out.write(
      "\nNumber Field Name                      Type          Length   Dim Key Nbr\n"
      "-------------------------------------------------------------------------\n");
  for (unsigned n = 0; n < layout.field_count; ++n) {
    const dbd::DbdField f = dbd::decode_field(bytes + layout.field_entry(n));
    out.print("%-5.1u  %-31s %-13s  %5.1u %5.1u %-3s %3.1d\n", n,
              std::string(dbd::name_text(f.name)).c_str(), type_text(f.type).c_str(),
              unsigned{f.length}, unsigned{f.dimension},
              (f.key_flags & dbd::FIELD_KEY) ? "Yes" : "No",
              static_cast<int>(static_cast<std::int16_t>(f.key_number)));
  }
}

int run_catview(const std::vector<std::string>& args, io::Console& console, io::FileSystem& fs) {
  if (args.size() != 1) {
    console.write("Usage: CATVIEW filename.dbd\n");
    return 1;
  }
  try {
    std::string image = load_definition_file(fs, console, args[0]);
    if (auto damage = find_listing_damage(image)) {
      console.print("Fatal Error : [%s] %s\n", args[0].c_str(), damage->c_str());
      return 1;
    }
    print_definition_report(image, console);
    return 0;
  } catch (const FatalStop& stop) {
    return stop.status;
  } catch (const std::bad_alloc&) {
    // Passing the buffer on first leaves it room for the message without a new allocation.
    console.flush();
    console.write("Fatal Error (12) : insufficient memory\n");
    return 1;
  }
}

}  // namespace catview
