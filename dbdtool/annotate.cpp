// annotate: a commented byte map of a definition file. Each entry is walked through the
// format library's table of its fields (the offsets the decoders read at), and every value is
// read through a bounds check, so a file that ends early is mapped up to its last byte and no
// further.
#include <cstdio>
#include <functional>

#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

namespace {

// Bytes shown in the hex column before it is cut short with "...".
constexpr std::size_t kHexShown = 8;

class Annotator {
 public:
  Annotator(std::string_view image, io::Console& out)
      : image_(image), bytes_(reinterpret_cast<const std::uint8_t*>(image.data())), out_(out) {
    if (has(0, dbd::HEADER_SIZE)) layout_ = dbd::Layout::of(dbd::decode_header(bytes_));
  }

  int run() {
    out_.print("%-7s  %-27s  %-11s %-13s %s\n", "offset", "bytes", "entry", "field", "value");
    if (entries()) excess();
    out_.print("%7zu  end of file (%zu bytes; its counts give %zu)\n", image_.size(), image_.size(),
               has(0, dbd::HEADER_SIZE) ? layout_.file_size() : dbd::HEADER_SIZE);
    std::vector<dbd::Violation> findings = dbd::check_definition(image_, 1);
    if (findings.empty()) {
      out_.write("no violations\n");
      return kOk;
    }
    const dbd::Violation& v = findings.front();
    out_.print("first violation: %s\n", v.text().c_str());
    return kFound;
  }

 private:
  bool has(std::size_t at, std::size_t width) const {
    return at <= image_.size() && width <= image_.size() - at;
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return dbd::load_u16(bytes_ + at);
  }
  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  // The text of a zero-terminated field of `width` bytes, cut at its first NUL.
  std::string text(std::size_t at, std::size_t width) const {
    std::string_view field = image_.substr(at, width);
    std::string quoted = "\"";
    quoted += printable(field.substr(0, field.find('\0')));
    quoted += '"';
    return quoted;
  }
  std::string name_value(std::size_t at) const {
    std::string shown = text(at, dbd::NAME_SIZE);
    std::string_view field = image_.substr(at, dbd::NAME_SIZE);
    std::size_t nul = field.find('\0');
    if (nul == std::string_view::npos) return shown + " (no terminating zero)";
    if (field.find_first_not_of('\0', nul) != std::string_view::npos)
      return shown + " (nonzero bytes after the name)";
    return shown;
  }
  // "3 = charge" for a record number, as far as the file can tell.
  std::string record(std::size_t number) const {
    std::string shown = std::to_string(number);
    if (number >= layout_.record_count) return shown + " (no such record)";
    std::size_t at = layout_.record_entry(number) + dbd::record_at::name;
    if (!has(at, dbd::NAME_SIZE)) return shown + " (beyond the end of the file)";
    return shown + " = " + text(at, dbd::NAME_SIZE);
  }
  static std::string bytes_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
  }
  static std::string next(std::uint16_t index, const char* kind) {
    if (index == dbd::NO_ENTRY) return "end of chain";
    return std::string(kind) + " entry " + std::to_string(index);
  }
  static std::string zero(std::size_t from, std::size_t to, const std::uint8_t* bytes) {
    for (std::size_t i = from; i < to; ++i)
      if (bytes[i] != 0) return "not zero";
    return "zero";
  }

  // One line for the field at `at`; false (after a line saying so) when the file ends
  // inside it or before it.
  bool line(std::size_t at, std::size_t width, const std::string& entry, const char* field,
            const std::function<std::string()>& value) {
    if (at >= image_.size()) return false;
    std::size_t present = std::min(width, image_.size() - at);
    std::string hex;
    char cell[8];
    for (std::size_t i = 0; i < present && i < kHexShown; ++i) {
      std::snprintf(cell, sizeof cell, i ? " %02x" : "%02x", bytes_[at + i]);
      hex += cell;
    }
    if (present > kHexShown) hex += " ...";
    std::string shown = present == width ? value()
                                         : "the file ends after " + std::to_string(present) +
                                               " of its " + std::to_string(width) + " bytes";
    out_.print("%7zu  %-27s  %-11s %-13s %s\n", at, hex.c_str(), entry.c_str(), field,
               shown.c_str());
    return present == width;
  }

  // One line per field of the entry at `at`, as far as the file goes.
  template <std::size_t N>
  bool entry(std::size_t at, const std::string& label, const dbd::EntryField (&fields)[N]) {
    for (const dbd::EntryField& field : fields)
      if (!line(at + field.at, field.width, label, std::string(field.name).c_str(),
                [&] { return value(at, field); }))
        return false;
    return true;
  }

  bool entries() {
    if (!entry(0, "header", dbd::HEADER_FIELDS)) return false;
    for (std::size_t n = 0; n < layout_.record_count; ++n)
      if (!entry(layout_.record_entry(n), "record " + std::to_string(n), dbd::RECORD_FIELDS))
        return false;
    for (std::size_t n = 0; n < layout_.owner_count; ++n)
      if (!entry(layout_.owner_entry(n), "owner " + std::to_string(n), dbd::OWNER_FIELDS))
        return false;
    for (std::size_t n = 0; n < layout_.member_count; ++n)
      if (!entry(layout_.member_entry(n), "member " + std::to_string(n), dbd::MEMBER_FIELDS))
        return false;
    for (std::size_t n = 0; n < layout_.field_count; ++n)
      if (!entry(layout_.field_entry(n), "field " + std::to_string(n), dbd::FIELD_FIELDS))
        return false;
    return true;
  }

  // The value of a field of the entry at `entry`, all of whose bytes are in the file.
  std::string value(std::size_t entry, const dbd::EntryField& field) const {
    const std::size_t at = entry + field.at;
    switch (field.holds) {
      case dbd::Holds::text: return text(at, field.width);
      case dbd::Holds::number: return std::to_string(*u16(at));
      case dbd::Holds::zero: return zero(at, at + field.width, bytes_);
      case dbd::Holds::first_owner:
        return first_value(entry, dbd::record_at::first_owner, dbd::record_at::owner_total,
                           "owner");
      case dbd::Holds::first_member:
        return first_value(entry, dbd::record_at::first_member, dbd::record_at::member_total,
                           "member");
      case dbd::Holds::first_field:
        return first_value(entry, dbd::record_at::first_field, dbd::record_at::field_total,
                           "field");
      case dbd::Holds::length: return bytes_text(*u16(at));
      case dbd::Holds::name: return name_value(at);
      case dbd::Holds::next_owner: return next(*u16(at), "owner");
      case dbd::Holds::next_member: return next(*u16(at), "member");
      case dbd::Holds::record_number: return record(*u16(at));
      case dbd::Holds::key_field: return key_field_value(entry);
      case dbd::Holds::member_flags: return flag_value(*u8(at), "keyed", "not keyed");
      case dbd::Holds::type: return type_value(*u8(at));
      case dbd::Holds::key_flags: return flag_value(*u8(at), "key", "not a key");
    }
    return {};
  }

  // A "first" field means something only when the total after it is not 0. The first
  // field's name is shown when it is inside the file.
  std::string first_value(std::size_t entry, std::size_t first, std::size_t total,
                          const char* kind) const {
    std::uint16_t value = *u16(entry + first);
    std::optional<std::uint16_t> count = u16(entry + total);
    if (count && *count == 0) return std::to_string(value) + " (none)";
    std::string shown = std::string(kind) + " entry " + std::to_string(value);
    std::size_t name_at = layout_.field_entry(value) + dbd::field_at::name;
    if (first == dbd::record_at::first_field && value < layout_.field_count &&
        has(name_at, dbd::NAME_SIZE)) {
      shown += ' ';
      shown += text(name_at, dbd::NAME_SIZE);
    }
    return shown;
  }

  static std::string type_value(std::uint8_t bits) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "0x%02x ", bits);
    return cell + (dbd::is_valid_type(bits) ? type_name(bits) : std::string("(not a type)"));
  }

  // The field a member entry's key_field designates: field first_field + key_field of the
  // member record, when all of that lies inside the file.
  std::string key_field_value(std::size_t at) const {
    using namespace dbd::member_at;
    std::uint16_t key = *u16(at + key_field);
    std::string shown = std::to_string(key);
    std::optional<std::uint8_t> flag_bits = u8(at + flags);
    std::optional<std::uint16_t> member = u16(at + member_record);
    if (!flag_bits || !(*flag_bits & dbd::MEMBER_KEYED)) return shown + " (not keyed)";
    if (!member || *member >= layout_.record_count) return shown;
    std::size_t entry = layout_.record_entry(*member);
    std::optional<std::uint16_t> first = u16(entry + dbd::record_at::first_field);
    std::optional<std::uint16_t> total = u16(entry + dbd::record_at::field_total);
    if (!first || !total) return shown;
    if (key >= *total)
      return shown + " (beyond the member's " + std::to_string(*total) + " fields)";
    std::size_t field = std::size_t{*first} + key;
    std::size_t name_at = layout_.field_entry(field) + dbd::field_at::name;
    if (field >= layout_.field_count || !has(name_at, dbd::NAME_SIZE)) return shown;
    return shown + " = field " + std::to_string(field) + " " + text(name_at, dbd::NAME_SIZE);
  }

  static std::string flag_value(std::uint8_t bits, const char* set, const char* clear) {
    if (bits == 0) return clear;
    if (bits == 0x01) return set;
    char cell[40];
    std::snprintf(cell, sizeof cell, "0x%02x (unknown bits)", bits);
    return cell;
  }

  void excess() {
    std::size_t end = layout_.file_size();
    if (image_.size() <= end) return;
    std::size_t extra = image_.size() - end;
    line(end, extra, "excess", "-",
         [&] { return std::to_string(extra) + " bytes beyond the length the counts give"; });
  }

  std::string_view image_;
  const std::uint8_t* bytes_;
  io::Console& out_;
  dbd::Layout layout_;
};

}  // namespace

int annotate(std::string_view image, io::Console& out) {
  return Annotator(image, out).run();
}

}  // namespace dbdtool
