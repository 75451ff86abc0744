// The definition lister.
#include "lister/lister.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "lister/help.h"

namespace catview {

namespace {

// The lister's fatal stops, each a whole line with the types it is printed with; each ends
// the run with status 1.
namespace fatal {
using io::FatalMessage;
constexpr FatalMessage<int, std::string> opening = "Fatal Error (%d) : opening [%s]\n";
constexpr FatalMessage<> no_memory = "Fatal Error (12) : insufficient memory\n";
constexpr FatalMessage<int, std::string> reading = "Fatal Error (%d) : reading [%s]\n";
constexpr FatalMessage<std::string, std::size_t> too_large =
    "Fatal Error : [%s] is larger than %zu bytes\n";
// The file, and what is wrong with it.
constexpr FatalMessage<std::string, std::string> damaged = "Fatal Error : [%s] %s\n";
}  // namespace fatal

const std::uint8_t* bytes_of(std::string_view image) {
  return reinterpret_cast<const std::uint8_t*>(image.data());
}

// The field type as the report shows it: its keywords. A damaged byte that is no type is
// shown as far as it reads as one: "unsigned " when that bit is set, then the base type when
// the other bits are exactly one base type's.
std::string_view type_text(std::uint8_t bits, std::string& scratch) {
  if (const dbd::FieldType* type = dbd::find_field_type(bits)) return type->keywords;
  scratch.assign((bits & dbd::TYPE_UNSIGNED) ? "unsigned " : "");
  if (const dbd::FieldType* base = dbd::find_field_type(bits & ~dbd::TYPE_UNSIGNED))
    scratch += base->keywords;
  return scratch;
}

// The name of record `number`, read in place; the image has been checked, so the name ends
// within its field.
std::string_view record_name(std::string_view image, const dbd::Layout& layout,
                             std::size_t number) {
  const char* name = image.data() + layout.record_entry(number) + dbd::record_at::name;
  return {name, ::strnlen(name, dbd::NAME_SIZE)};
}

// The text of a name field or the prefix as the report shows it: as stored, or with '?' for
// each control byte. `scratch` holds a changed copy; like a name field it has 32 bytes, which
// the rows rely on (Row::left_name).
std::string_view shown(std::string_view text, NameBytes names, dbd::Name& scratch) {
  if (names == NameBytes::as_stored) return text;
  bool clean = true;
  for (char c : text)
    clean &= !io::is_terminal_control(static_cast<unsigned char>(c));
  if (clean) return text;
  std::size_t size = std::min(text.size(), scratch.size());
  for (std::size_t i = 0; i < size; ++i)
    scratch[i] = io::is_terminal_control(static_cast<unsigned char>(text[i])) ? '?' : text[i];
  return {scratch.data(), size};
}

// One report row, column by column, producing what the printf conversions "%-Nu", "%Nu",
// "%-Ns" and "%N.1d" would: numbers in decimal, padded with blanks to their width, never cut.
// The row is built in a fixed buffer and handed to the console whole: a report at the limits
// has about 260,000 rows, so each piece is written in place with copies of a fixed size,
// which the compiler turns into a few stores, rather than through calls per piece.
// "00" to "99", the two digits of each number below 100.
constexpr std::array<char, 200> make_digit_pairs() {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> DIGIT_PAIRS = make_digit_pairs();
// "000" to "999", the three digits of each number below 1000, four bytes apart.
constexpr std::array<char, 4000> make_digit_triples() {
  std::array<char, 4000> triples{};
  for (std::size_t i = 0; i < 1000; ++i) {
    triples[4 * i] = static_cast<char>('0' + i / 100);
    triples[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    triples[4 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return triples;
}
constexpr std::array<char, 4000> DIGIT_TRIPLES = make_digit_triples();

class Row {
 public:
  Row& text(std::string_view t) {
    std::memcpy(end_, t.data(), t.size());
    end_ += t.size();
    return *this;
  }
  // A name as shown (a view from the start of its 32-byte field, or of the 32-byte copy that
  // shown() makes), then blanks to `width`. All 32 bytes are copied and the blanks written
  // over what follows the name.
  Row& left_name(std::string_view name, std::size_t width) {
    std::memcpy(end_, name.data(), dbd::NAME_SIZE);
    end_ += name.size();
    return pad(name.size(), width);
  }
  Row& left(std::string_view t, std::size_t width) {
    text(t);
    return pad(t.size(), width);
  }
  Row& left(long value, std::size_t width) {
    std::size_t n = put_number(value);
    return pad(n, width);
  }
  // A blank, then the number right-justified: the " %5.1u" of a table's inner columns.
  Row& then_right(long value, std::size_t width) { return text(" ").right(value, width); }
  Row& right(long value, std::size_t width) {
    pad(length_of(value), width);
    put_number(value);
    return *this;
  }
  // The row so far; valid until the row is changed.
  std::string_view view() const { return {buffer_, static_cast<std::size_t>(end_ - buffer_)}; }

 private:
  static_assert(dbd::MAX_COUNT <= 99999, "five digits hold every number of a report");
  // The most blanks one piece is padded with: the widest column is a 31-byte name's.
  static constexpr std::size_t MAX_PAD = dbd::NAME_SIZE;
  // The longest row (the field table's, with a 32-byte name, the 15-byte longest type text and
  // numbers of up to six characters) is under 100 bytes; each piece may write up to 32 bytes
  // beyond where it ends, so twice that is ample.
  static constexpr std::size_t ROW_CAPACITY = 256;

  // Blanks after a piece `written` bytes long, up to `width`; 32 are stored whichever are
  // kept, as a copy of fixed size is a few stores.
  Row& pad(std::size_t written, std::size_t width) {
    std::memset(end_, ' ', MAX_PAD);
    if (written < width) end_ += width - written;
    return *this;
  }
  static std::uint32_t magnitude_of(long value) {
    return static_cast<std::uint32_t>(value < 0 ? -value : value);
  }
  // Characters of the number in decimal, with its sign. Every number a report shows fits
  // 16 bits, signed or not.
  static std::size_t length_of(long value) {
    std::uint32_t m = magnitude_of(value);
    std::size_t n = m < 10 ? 1 : m < 100 ? 2 : m < 1000 ? 3 : m < 10000 ? 4 : 5;
    return value < 0 ? n + 1 : n;
  }
  // Writes the number in decimal and returns how many characters it took.
  std::size_t put_number(long value) {
    if (value >= 0) return put_magnitude(static_cast<std::uint32_t>(value));
    *end_++ = '-';
    return 1 + put_magnitude(magnitude_of(value));
  }
  // A number below 100 by one or two digits; one above by the same few steps whatever its
  // length (mostly entry numbers, which grow with the file, so that a report of twice the
  // rows costs twice as much although its numbers are longer): all five digits it can have,
  // the leading zeros left out by where the copy starts. Eight bytes are copied; what follows
  // the number is written over by the next piece.
  std::size_t put_magnitude(std::uint32_t m) {
    if (m < 10) {
      *end_++ = static_cast<char>('0' + m);
      return 1;
    }
    if (m < 100) {
      std::memcpy(end_, &DIGIT_PAIRS[2 * m], 2);
      end_ += 2;
      return 2;
    }
    std::uint32_t thousands = m / 1000;  // below 100
    char digits[16] = {};
    std::memcpy(digits, &DIGIT_PAIRS[2 * thousands], 2);
    std::memcpy(digits + 2, &DIGIT_TRIPLES[4 * (m - 1000 * thousands)], 4);
    std::size_t n = m < 1000 ? 3 : m < 10000 ? 4 : 5;
    std::memcpy(end_, digits + 5 - n, 8);
    end_ += n;
    return n;
  }

  char buffer_[ROW_CAPACITY];
  char* end_ = buffer_;
};

// A checked image with its header and section offsets.
struct Listing {
  Listing(std::string_view image, NameBytes names)
      : image(image),
        bytes(bytes_of(image)),
        header(dbd::decode_header(bytes)),
        layout(dbd::Layout::of(header)),
        names(names) {}

  // A name or the prefix as the report shows it; valid until the next call.
  std::string_view show(std::string_view text) const { return shown(text, names, scratch); }

  std::string_view image;
  const std::uint8_t* bytes;
  dbd::DbdHeader header;
  dbd::Layout layout;
  NameBytes names;
  mutable dbd::Name scratch{};
};

void print_counts(const Listing& l, io::Console& out) {
  const dbd::DbdHeader& header = l.header;
  // "%.5s": the prefix up to its first NUL, at most 5 bytes.
  const std::string_view prefix(header.prefix.data(), ::strnlen(header.prefix.data(), 5));
  out.write("Database Definition Display Utility\n\n");
  out.write("Database Prefix:   \"");
  out.write(l.show(prefix));
  out.write("\"\n");
  out.print("Total Records:     %u\n", unsigned{header.record_count});
  out.print("Total Owners:      %u\n", unsigned{header.owner_count});
  out.print("Total Members:     %u\n", unsigned{header.member_count});
  out.print("Total Fields:      %u\n\n", unsigned{header.field_count});
}

// "%-5.1u  %-24s  %5.1u %5.1u %5.1u %5.1u %5.1u %5.1u %5.1u\n"
void print_record_table(const Listing& l, io::Console& out) {
  out.write(
      "                                         Tot  Frst   Tot  Frst   Tot  Frst\n"
      "Number Record Name              Length   Own   Own   Mem   Mem   Fld   Fld\n"
      "--------------------------------------------------------------------------\n");
  for (std::size_t n = 0; n < l.layout.record_count; ++n) {
    const dbd::DbdRecord r = dbd::decode_record(l.bytes + l.layout.record_entry(n));
    Row row;
    row.left(static_cast<long>(n), 5)
        .text("  ")
        .left_name(l.show(dbd::name_text(r.name)), 24)
        .text("  ")
        .right(r.length, 5)
        .then_right(r.owner_total, 5)
        .then_right(r.first_owner, 5)
        .then_right(r.member_total, 5)
        .then_right(r.first_member, 5)
        .then_right(r.field_total, 5)
        .then_right(r.first_field, 5)
        .text("\n");
    out.write(row.view());
  }
}

// "%-5.1d  %-24s        %5.1u        %5.1u\n"
void print_owner_table(const Listing& l, io::Console& out) {
  out.write(
      "\nNumber Owner Name               Owner Number   Next Owner\n"
      "---------------------------------------------------------\n");
  for (std::size_t n = 0; n < l.layout.owner_count; ++n) {
    const dbd::DbdOwner o = dbd::decode_owner(l.bytes + l.layout.owner_entry(n));
    Row row;
    row.left(static_cast<long>(n), 5)
        .text("  ")
        .left_name(l.show(record_name(l.image, l.layout, o.owner_record)), 24)
        .text("        ")
        .right(o.owner_record, 5)
        .text("        ")
        .right(o.next_owner, 5)
        .text("\n");
    out.write(row.view());
  }
}

// "%-5.1d  %-24s         %5.1u        %5.1u  %s    %5.1u\n"
void print_member_table(const Listing& l, io::Console& out) {
  out.write(
      "\nNumber Member Name              Member Number  Next Member  Key  Fld Nbr\n"
      "------------------------------------------------------------------------\n");
  for (std::size_t n = 0; n < l.layout.member_count; ++n) {
    const dbd::DbdMember m = dbd::decode_member(l.bytes + l.layout.member_entry(n));
    Row row;
    row.left(static_cast<long>(n), 5)
        .text("  ")
        .left_name(l.show(record_name(l.image, l.layout, m.member_record)), 24)
        .text("         ")
        .right(m.member_record, 5)
        .text("        ")
        .right(m.next_member, 5)
        .text("  ")
        .text((m.flags & dbd::MEMBER_KEYED) ? "Yes" : "No ")
        .text("    ")
        .right(m.key_field, 5)
        .text("\n");
    out.write(row.view());
  }
}

// "%-5.1u  %-31s %-13s  %5.1u %5.1u %-3s %3.1d\n", the key number signed
void print_field_table(const Listing& l, io::Console& out) {
  out.write(
      "\nNumber Field Name                      Type          Length   Dim Key Nbr\n"
      "-------------------------------------------------------------------------\n");
  std::string scratch;
  for (std::size_t n = 0; n < l.layout.field_count; ++n) {
    const dbd::DbdField f = dbd::decode_field(l.bytes + l.layout.field_entry(n));
    Row row;
    row.left(static_cast<long>(n), 5)
        .text("  ")
        .left_name(l.show(dbd::name_text(f.name)), 31)
        .text(" ")
        .left(type_text(f.type, scratch), 13)
        .text("  ")
        .right(f.length, 5)
        .then_right(f.dimension, 5)
        .text(" ")
        .left((f.key_flags & dbd::FIELD_KEY) ? "Yes" : "No", 3)
        .text(" ")
        .right(static_cast<std::int16_t>(f.key_number), 3)
        .text("\n");
    out.write(row.view());
  }
}

}  // namespace

io::Bytes load_definition_file(io::FileSystem& fs, io::Console& console, const std::string& path) {
  io::LoadedFile loaded = io::load_whole_file(fs, path, 0, dbd::MAX_FILE_SIZE);
  switch (loaded.status) {
    case io::LoadedFile::Status::ok: break;
    case io::LoadedFile::Status::open_failed: io::stop(console, fatal::opening, loaded.error, path);
    case io::LoadedFile::Status::no_memory: io::stop(console, fatal::no_memory);
    case io::LoadedFile::Status::read_failed: io::stop(console, fatal::reading, loaded.error, path);
    case io::LoadedFile::Status::too_large:
      io::stop(console, fatal::too_large, path, dbd::MAX_FILE_SIZE);
  }
  return std::move(loaded.bytes);
}

std::optional<std::string> find_listing_damage(std::string_view image) {
  if (auto damage = dbd::check_readable(image)) return damage->detail;
  return std::nullopt;
}

void print_definition_report(std::string_view image, io::Console& out, NameBytes names) {
  const Listing listing(image, names);
  print_counts(listing, out);
  print_record_table(listing, out);
  print_owner_table(listing, out);
  print_member_table(listing, out);
  print_field_table(listing, out);
}

int run_catview(const std::vector<std::string>& args, io::Console& console, io::FileSystem& fs,
                NameBytes names) {
  if (auto status = shell::answer_help_or_version(PROGRAM, args, console)) return *status;
  if (args.size() != 1) {
    console.write(PROGRAM.usage);
    return 1;
  }
  return shell::guarded(console, fatal::no_memory.text(), [&] {
    const io::Bytes image = load_definition_file(fs, console, args[0]);
    if (auto damage = find_listing_damage(image.view()))
      io::stop(console, fatal::damaged, args[0], *damage);
    print_definition_report(image.view(), console, names);
    return 0;
  });
}

}  // namespace catview
