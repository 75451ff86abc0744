// The definition file checker: every rule of a compiled file, one method per part of it. It
// reads the entries where they lie in the image and keeps what it must remember across
// entries (which record holds each field, which chain holds each owner entry, which
// connections repeat) in flat tables of the counts' size, in scratch room its caller gives.
// Findings go to a sink: a list for DBDTOOL, or the first alone for a reader that only opens
// sound files; the checks and their order are the same for both.
#include "dbd/checker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dbd/dbd_format.h"
#include "dbd/record_layout.h"

namespace dbd {

namespace {

// A finding's words, built in place: nothing is allocated, and words past the capacity are
// cut (no finding comes near it).
class Words {
 public:
  Words& operator<<(std::string_view text) {
    const std::size_t room = FirstFinding::DETAIL_CAPACITY - length_;
    const std::size_t taken = std::min(room, text.size());
    std::memcpy(text_ + length_, text.data(), taken);
    length_ += taken;
    return *this;
  }
  template <typename Number>
  requires std::is_integral_v<Number> Words& operator<<(Number number) {
    std::uint64_t n = static_cast<std::uint64_t>(number);
    char digits[24];
    std::size_t at = sizeof digits;
    do {
      digits[--at] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    return *this << std::string_view(digits + at, sizeof digits - at);
  }
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[FirstFinding::DETAIL_CAPACITY];
  std::size_t length_ = 0;
};

// Where the findings go, and how many are wanted.
class Sink {
 public:
  virtual void take(std::size_t offset, Rule rule, std::string_view detail) = 0;

 protected:
  ~Sink() = default;
};

class ListSink final : public Sink {
 public:
  void take(std::size_t offset, Rule rule, std::string_view detail) override {
    found.push_back({offset, rule, std::string(detail)});
  }
  std::vector<Violation> found;
};

class FirstSink final : public Sink {
 public:
  explicit FirstSink(FirstFinding& first) : first_(first) {}
  void take(std::size_t offset, Rule rule, std::string_view detail) override {
    first_.offset = offset;
    first_.rule = rule;
    first_.detail_length = detail.size();
    std::memcpy(first_.detail, detail.data(), detail.size());
  }

 private:
  FirstFinding& first_;
};

// A name field: 1 to 31 name bytes, a NUL, and zero bytes to the end. The bytes up to the
// first zero are tested one by one (names are short); the rest are zero when the field holds
// as many zero bytes as follow the name.
// Which bytes are name bytes, looked up rather than tested.
constexpr std::array<bool, 256> name_bytes() {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    table[c] = is_name_byte(static_cast<unsigned char>(c));
  return table;
}
constexpr std::array<bool, 256> NAME_BYTES = name_bytes();

bool name_well_formed(const char* name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name);
  std::size_t length = 0;
  while (length < NAME_SIZE && bytes[length] != 0) {
    if (!NAME_BYTES[bytes[length]]) return false;
    ++length;
  }
  return length != 0 && length != NAME_SIZE && zero_bytes_of_name(bytes) == NAME_SIZE - length;
}

std::string_view name_at(const std::uint8_t* field) {
  const char* text = reinterpret_cast<const char*>(field);
  return {text, strnlen(text, NAME_SIZE)};
}

// The entries as the checker reads them, straight from their bytes.
struct RecordEntry {
  std::uint16_t first_owner, owner_total, first_member, member_total, first_field, field_total,
      length;
  const std::uint8_t* name;
};
struct FieldEntry {
  std::uint8_t type, key_flags;
  std::uint16_t length, dimension, key_number;
  const std::uint8_t* name;
};

// The checker's scratch tables, carved from one block in this order. Each holds 16-bit
// numbers of entries or records (a record number plus one fits: there are at most 65,535),
// and one byte of marks per owner or member entry.
struct Scratch {
  std::uint16_t* field_owner;  // per field: 1 + the record whose run holds it, or 0
  std::uint16_t* owner_chain;  // per owner entry: 1 + the record whose chain holds it, or 0
  std::uint16_t* bucket;       // per record: where its connections as owner start in `order`
  std::uint16_t* order;        // the connections grouped by owner record, ascending within
  std::uint16_t* stamp;        // per record: 1 + the owner whose group last named it as member
  std::uint8_t* marks;         // per owner or member entry: the bits below

  static constexpr std::uint8_t kMemberWalked = 1, kOnTwoChains = 2, kRepeated = 4;

  static std::size_t pairs(const Layout& layout) {
    return std::min(layout.owner_count, layout.member_count);
  }
  static std::size_t halves(const Layout& layout) {
    return layout.field_count + layout.owner_count + 2 * layout.record_count + pairs(layout);
  }
  static std::size_t size(const Layout& layout) {
    return sizeof(std::uint16_t) * halves(layout) +
           std::max(layout.owner_count, layout.member_count);
  }
  static Scratch in(void* room, const Layout& layout) {
    Scratch s{};
    auto* at = static_cast<std::uint16_t*>(room);
    s.field_owner = at;
    s.owner_chain = s.field_owner + layout.field_count;
    s.bucket = s.owner_chain + layout.owner_count;
    s.order = s.bucket + layout.record_count;
    s.stamp = s.order + pairs(layout);
    s.marks = reinterpret_cast<std::uint8_t*>(s.stamp + layout.record_count);
    return s;
  }
};

class Checker {
 public:
  Checker(std::string_view image, Sink& sink)
      : image_(image), bytes_(reinterpret_cast<const std::uint8_t*>(image.data())), sink_(sink) {}

  // The checks a reader needs before it walks the file; true when they all pass. On a file
  // that fails one, nothing else can be read, so that one is the only finding.
  bool readable() {
    if (image_.size() < HEADER_SIZE) {
      add(image_.size(), Rule::length, [&](Words& w) {
        w << "shorter than the " << HEADER_SIZE << "-byte header (" << image_.size() << " bytes)";
      });
      return false;
    }
    header_ = decode_header(bytes_);
    layout_ = Layout::of(header_);
    if (image_.size() < layout_.file_size()) {
      add(image_.size(), Rule::length, [&](Words& w) {
        w << "too short for its counts (" << image_.size() << " bytes, " << layout_.file_size()
          << " needed)";
      });
      return false;
    }
    for (std::size_t n = 0; n < layout_.record_count; ++n)
      if (!name_ends(layout_.record_entry(n) + record_at::name, "record", n)) return false;
    for (std::size_t n = 0; n < layout_.owner_count; ++n)
      if (!names_a_record(layout_.owner_entry(n) + owner_at::owner_record, "owner", n))
        return false;
    for (std::size_t n = 0; n < layout_.member_count; ++n)
      if (!names_a_record(layout_.member_entry(n) + member_at::member_record, "member", n))
        return false;
    for (std::size_t n = 0; n < layout_.field_count; ++n)
      if (!name_ends(layout_.field_entry(n) + field_at::name, "field", n)) return false;
    return true;
  }

  // Every other rule, on an image readable() accepted, with the scratch tables for its counts;
  // checking stops after `limit` findings. Returns whether there were none.
  [[nodiscard]] bool run(void* scratch, std::size_t limit) {
    limit_ = limit;
    scratch_ = Scratch::in(scratch, layout_);
    std::fill_n(scratch_.marks, std::max(layout_.owner_count, layout_.member_count),
                std::uint8_t{0});
    for (void (Checker::*check)() :
         {&Checker::check_length, &Checker::check_banner, &Checker::check_prefix,
          &Checker::check_records, &Checker::check_fields, &Checker::check_owner_chains,
          &Checker::check_member_chains, &Checker::check_pairing}) {
      if (full()) break;
      (this->*check)();
    }
    return found_ == 0;
  }

  const Layout& layout() const { return layout_; }

 private:
  // Whether the findings asked for are all there: every check ends early then, and no words
  // are built for a finding that would not be kept.
  bool full() const { return found_ >= limit_; }

  template <typename Detail>
  void add(std::size_t offset, Rule rule, const Detail& detail) {
    if (full()) return;
    ++found_;
    Words words;
    detail(words);
    sink_.take(offset, rule, words.view());
  }

  bool name_ends(std::size_t at, const char* entry, std::size_t n) {
    if (zero_bytes_of_name(bytes_ + at) != 0) return true;
    add(at, Rule::name,
        [&](Words& w) { w << entry << " " << n << " has a name without its terminating zero"; });
    return false;
  }

  bool names_a_record(std::size_t at, const char* entry, std::size_t n) {
    const std::size_t record = load_u16(bytes_ + at);
    if (record < layout_.record_count) return true;
    add(at, Rule::record_number, [&](Words& w) {
      w << entry << " " << n << " names record " << record << ", beyond the "
        << layout_.record_count << " records";
    });
    return false;
  }

  RecordEntry record(std::size_t n) const {
    const std::uint8_t* at = bytes_ + layout_.record_entry(n);
    return {load_u16(at + record_at::first_owner),  load_u16(at + record_at::owner_total),
            load_u16(at + record_at::first_member), load_u16(at + record_at::member_total),
            load_u16(at + record_at::first_field),  load_u16(at + record_at::field_total),
            load_u16(at + record_at::length),       at + record_at::name};
  }
  FieldEntry field(std::size_t i) const {
    const std::uint8_t* at = bytes_ + layout_.field_entry(i);
    return {at[field_at::type],
            at[field_at::key_flags],
            load_u16(at + field_at::length),
            load_u16(at + field_at::dimension),
            load_u16(at + field_at::key_number),
            at + field_at::name};
  }
  std::uint16_t next_owner(std::size_t k) const {
    return load_u16(bytes_ + layout_.owner_entry(k) + owner_at::next_owner);
  }
  std::uint16_t owner_record(std::size_t k) const {
    return load_u16(bytes_ + layout_.owner_entry(k) + owner_at::owner_record);
  }
  std::uint16_t next_member(std::size_t k) const {
    return load_u16(bytes_ + layout_.member_entry(k) + member_at::next_member);
  }
  std::uint16_t member_record(std::size_t k) const {
    return load_u16(bytes_ + layout_.member_entry(k) + member_at::member_record);
  }

  void check_length() {
    if (image_.size() != layout_.file_size())
      add(layout_.file_size(), Rule::length, [&](Words& w) {
        w << "the file is " << image_.size() << " bytes; its counts give " << layout_.file_size();
      });
    if (header_.owner_count != header_.member_count)
      add(header_at::owner_count, Rule::counts, [&](Words& w) {
        w << "owner_count " << std::size_t{header_.owner_count} << " differs from member_count "
          << std::size_t{header_.member_count};
      });
  }

  void check_banner() {
    const std::string_view banner(image_.data(), BANNER_SIZE);
    std::size_t at = 0;
    // Whether `text` comes next in the banner; steps over it when it does.
    auto next_is = [&](std::string_view text) {
      if (banner.substr(at, text.size()) != text) return false;
      at += text.size();
      return true;
    };
    if (!next_is(BANNER_TITLE) || !next_is(DB_VERSION) || !next_is(BANNER_LINE_END)) {
      add(0, Rule::banner,
          [&](Words& w) { w << "does not begin with the title and version " << DB_VERSION; });
      return;
    }
    const std::size_t notice = at;
    while (at < BANNER_SIZE && is_printable(bytes_[at]))
      ++at;
    const std::size_t notice_length = at - notice;
    if (notice_length < 1 || notice_length > MAX_NOTICE_LENGTH || !next_is(BANNER_END) ||
        !next_is(std::string_view("\0", 1))) {
      add(notice, Rule::banner, [&](Words& w) {
        w << "the notice line is not 1 to " << MAX_NOTICE_LENGTH
          << " printable characters ended by CR LF, 0x1A and a zero byte";
      });
      return;
    }
    for (std::size_t i = at; i < BANNER_SIZE; ++i)
      if (bytes_[i] != 0) {
        add(i, Rule::banner, [&](Words& w) { w << "a nonzero byte after the end of the text"; });
        return;
      }
  }

  void check_prefix() {
    std::size_t length = 0;
    while (length < PREFIX_SIZE && header_.prefix[length] != 0)
      ++length;
    bool printable = true;
    for (std::size_t i = 0; i < length; ++i)
      printable &= is_prefix_byte(header_.prefix[i]);
    bool padded = true;
    for (std::size_t i = length; i < PREFIX_SIZE; ++i)
      padded &= header_.prefix[i] == 0;
    if (length < 1 || length > MAX_PREFIX_LENGTH || !printable || !padded)
      add(header_at::prefix, Rule::prefix,
          [&](Words& w) { w << "not 1 to 5 printable characters followed by zero bytes"; });
    for (std::size_t i = header_at::reserved; i < HEADER_SIZE; ++i)
      if (bytes_[i] != 0) {
        add(i, Rule::reserved,
            [&](Words& w) { w << "a nonzero byte in the header's reserved bytes"; });
        break;
      }
  }

  void check_records() {
    std::size_t owner_sum = 0, member_sum = 0, field_sum = 0;
    std::string_view previous_name;
    for (std::size_t n = 0; n < layout_.record_count; ++n) {
      const RecordEntry r = record(n);
      const std::size_t at = layout_.record_entry(n);
      const std::string_view name = name_at(r.name);
      owner_sum += r.owner_total;
      member_sum += r.member_total;
      field_sum += r.field_total;
      if (!name_well_formed(reinterpret_cast<const char*>(r.name)))
        add(at + record_at::name, Rule::name,
            [&](Words& w) { w << "record " << n << ": malformed name field"; });
      if (n > 0 && !(previous_name < name))
        add(at + record_at::name, Rule::record_order,
            [&](Words& w) { w << "record " << n << " does not sort after record " << n - 1; });
      previous_name = name;
      if (r.owner_total == 0 && r.first_owner != 0)
        add(at + record_at::first_owner, Rule::first_entry, [&](Words& w) {
          w << "record " << n << " has no owners but first_owner " << std::size_t{r.first_owner};
        });
      if (r.member_total == 0 && r.first_member != 0)
        add(at + record_at::first_member, Rule::first_entry, [&](Words& w) {
          w << "record " << n << " has no members but first_member " << std::size_t{r.first_member};
        });
      if (r.field_total == 0 && r.first_field != 0)
        add(at + record_at::first_field, Rule::first_entry, [&](Words& w) {
          w << "record " << n << " has no fields but first_field " << std::size_t{r.first_field};
        });
    }
    if (owner_sum != layout_.owner_count)
      add(header_at::owner_count, Rule::totals,
          [&](Words& w) { w << "owner totals add up to " << owner_sum << ", not owner_count"; });
    if (member_sum != layout_.member_count)
      add(header_at::member_count, Rule::totals,
          [&](Words& w) { w << "member totals add up to " << member_sum << ", not member_count"; });
    if (field_sum != layout_.field_count)
      add(header_at::field_count, Rule::totals,
          [&](Words& w) { w << "field totals add up to " << field_sum << ", not field_count"; });
  }

  // Fields: each record's run lies inside the section, runs do not overlap, every entry is
  // well formed, lengths add up and key numbers count 0, 1, 2, ... within each record.
  void check_fields() {
    std::fill_n(scratch_.field_owner, layout_.field_count, std::uint16_t{0});
    for (std::size_t n = 0; n < layout_.record_count && !full(); ++n)
      check_field_run(n);
    for (std::size_t i = 0; i < layout_.field_count && !full(); ++i)
      check_field(i);
  }

  // Record n's run of fields. A run that reaches a field of an earlier record is told once and
  // walked no further: its length and keys are not its own to check, and walking every field
  // of runs that all claim one section would take time in the square of its length.
  void check_field_run(std::size_t n) {
    const RecordEntry r = record(n);
    const std::size_t at = layout_.record_entry(n);
    const std::size_t end = std::size_t{r.first_field} + r.field_total;
    if (end > layout_.field_count) {
      add(at + record_at::first_field, Rule::field_range, [&](Words& w) {
        w << "record " << n << ": fields " << std::size_t{r.first_field} << " to " << end
          << " run past the field section";
      });
      return;
    }
    RecordLayout layout;
    std::size_t next_key = 0;
    for (std::size_t i = r.first_field; i < end; ++i) {
      if (scratch_.field_owner[i] != 0) {
        add(layout_.field_entry(i), Rule::field_range, [&](Words& w) {
          w << "field " << i << " belongs to records " << scratch_.field_owner[i] - 1u << " and "
            << n;
        });
        return;
      }
      scratch_.field_owner[i] = static_cast<std::uint16_t>(n + 1);
      const FieldEntry f = field(i);
      layout.append(f.length);
      if (f.key_flags & FIELD_KEY) {
        if (f.key_number != next_key)
          add(layout_.field_entry(i) + field_at::key_number, Rule::key_number, [&](Words& w) {
            w << "field " << i << " has key number " << std::size_t{f.key_number} << ", expected "
              << next_key;
          });
        ++next_key;
      }
    }
    if (layout.size() != r.length || !layout.within_limit())
      add(at + record_at::length, Rule::record_length, [&](Words& w) {
        w << "record " << n << " has length " << std::size_t{r.length} << "; its fields add up to "
          << layout.size();
      });
  }

  void check_field(std::size_t i) {
    const FieldEntry f = field(i);
    const std::size_t at = layout_.field_entry(i);
    const FieldType* type = find_field_type(f.type);
    if (!type)
      add(at + field_at::type, Rule::type,
          [&](Words& w) { w << "field " << i << ": bad type bits"; });
    if (!name_well_formed(reinterpret_cast<const char*>(f.name)))
      add(at + field_at::name, Rule::name,
          [&](Words& w) { w << "field " << i << ": malformed name field"; });
    if (f.dimension == 0)
      add(at + field_at::dimension, Rule::dimension,
          [&](Words& w) { w << "field " << i << ": 0"; });
    else if (type && f.length != field_length(*type, f.dimension))
      add(at + field_at::length, Rule::field_length, [&](Words& w) {
        w << "field " << i << ": length " << std::size_t{f.length} << " is not dimension "
          << std::size_t{f.dimension} << " times " << std::size_t{type->element_size};
      });
    if (f.key_flags & ~FIELD_KEY)
      add(at + field_at::key_flags, Rule::key_flags,
          [&](Words& w) { w << "field " << i << ": unknown flag bits"; });
    if (!(f.key_flags & FIELD_KEY) && f.key_number != 0)
      add(at + field_at::key_number, Rule::key_number, [&](Words& w) {
        w << "field " << i << " is no key but has key number " << std::size_t{f.key_number};
      });
  }

  // Owner chains: exactly owner_total entries, ending in NO_ENTRY, with entry indexes and
  // owner records both strictly ascending. Records which chain each entry is on. A walk that
  // reaches an entry of an earlier chain is told once and goes no further, so the walks
  // together take each entry once.
  void check_owner_chains() {
    std::fill_n(scratch_.owner_chain, layout_.owner_count, std::uint16_t{0});
    for (std::size_t n = 0; n < layout_.record_count && !full(); ++n) {
      const RecordEntry r = record(n);
      if (r.owner_total == 0) continue;
      const std::size_t at = layout_.record_entry(n) + record_at::first_owner;
      std::size_t index = r.first_owner, steps = 0;
      long previous_index = -1, previous_owner = -1;
      // Indexes must ascend, so the walk ends within the section's length.
      for (;;) {
        if (index >= layout_.owner_count) {
          add(at, Rule::owner_chain, [&](Words& w) {
            w << "record " << n << ": chain reaches owner entry " << index
              << ", outside the owner section";
          });
          break;
        }
        const std::uint16_t owner = owner_record(index);
        if (static_cast<long>(index) <= previous_index || owner <= previous_owner) {
          add(layout_.owner_entry(index), Rule::owner_chain, [&](Words& w) {
            w << "record " << n << ": owner entries or owner records do not ascend";
          });
          break;
        }
        if (scratch_.owner_chain[index] != 0) {
          add(layout_.owner_entry(index), Rule::owner_chain,
              [&](Words& w) { w << "owner entry " << index << " is on two chains"; });
          scratch_.marks[index] |= Scratch::kOnTwoChains;
          break;
        }
        scratch_.owner_chain[index] = static_cast<std::uint16_t>(n + 1);
        previous_index = static_cast<long>(index);
        previous_owner = owner;
        ++steps;
        const std::uint16_t next = next_owner(index);
        if (next == NO_ENTRY) {
          if (steps != r.owner_total)
            add(at, Rule::owner_chain, [&](Words& w) {
              w << "record " << n << ": chain holds " << steps << " entries, owner_total "
                << std::size_t{r.owner_total};
            });
          break;
        }
        if (steps == r.owner_total) {
          add(layout_.owner_entry(index), Rule::owner_chain, [&](Words& w) {
            w << "record " << n << ": chain goes on past owner_total "
              << std::size_t{r.owner_total};
          });
          break;
        }
        index = next;
      }
    }
  }

  // Member chains: adjacent entries from first_member, each naming its successor, the last
  // NO_ENTRY; taken in record order they make up the whole member section. A chain that starts
  // out of place is told once; its walk stops at an entry an earlier chain has walked, so the
  // walks together take each entry once.
  void check_member_chains() {
    std::size_t expected_first = 0;
    for (std::size_t n = 0; n < layout_.record_count && !full(); ++n) {
      const RecordEntry r = record(n);
      if (r.member_total == 0) continue;
      const std::size_t at = layout_.record_entry(n) + record_at::first_member;
      if (r.first_member != expected_first) {
        add(at, Rule::member_chain, [&](Words& w) {
          w << "record " << n << ": first_member " << std::size_t{r.first_member} << ", expected "
            << expected_first;
        });
      }
      expected_first = std::size_t{r.first_member} + r.member_total;
      if (expected_first > layout_.member_count) {
        add(at, Rule::member_chain,
            [&](Words& w) { w << "record " << n << ": member chain runs past the section"; });
        continue;
      }
      for (std::size_t i = r.first_member;
           i < expected_first && !(scratch_.marks[i] & Scratch::kMemberWalked); ++i) {
        scratch_.marks[i] |= Scratch::kMemberWalked;
        const std::size_t want = i + 1 == expected_first ? NO_ENTRY : i + 1;
        const std::uint16_t next = next_member(i);
        if (next != want)
          add(layout_.member_entry(i) + member_at::next_member, Rule::member_chain, [&](Words& w) {
            w << "member entry " << i << " links to " << std::size_t{next} << ", expected " << want;
          });
      }
    }
  }

  // Marks each connection that repeats an earlier one (the same owner and member records as a
  // connection of a lower number). The connections are grouped by owner record, in ascending
  // order within each group (a counting sort); within a group, a member record seen before
  // is a repeat.
  void mark_repeats(std::size_t pairs) {
    std::fill_n(scratch_.bucket, layout_.record_count, std::uint16_t{0});
    std::fill_n(scratch_.stamp, layout_.record_count, std::uint16_t{0});
    for (std::size_t k = 0; k < pairs; ++k)
      ++scratch_.bucket[owner_record(k)];
    std::size_t start = 0;
    for (std::size_t n = 0; n < layout_.record_count; ++n) {
      const std::size_t count = scratch_.bucket[n];
      scratch_.bucket[n] = static_cast<std::uint16_t>(start);
      start += count;
    }
    for (std::size_t k = 0; k < pairs; ++k)
      scratch_.order[scratch_.bucket[owner_record(k)]++] = static_cast<std::uint16_t>(k);
    for (std::size_t p = 0; p < pairs; ++p) {
      const std::size_t k = scratch_.order[p];
      const auto owner_mark = static_cast<std::uint16_t>(owner_record(k) + 1);
      std::uint16_t& stamp = scratch_.stamp[member_record(k)];
      if (stamp == owner_mark)
        scratch_.marks[k] |= Scratch::kRepeated;
      else
        stamp = owner_mark;
    }
  }

  // Owner entry k and member entry k describe one connection: each lies on the chain of the
  // record the other names; no self-connection, no connection made twice, keys in range.
  void check_pairing() {
    const std::size_t pairs = Scratch::pairs(layout_);
    mark_repeats(pairs);
    for (std::size_t k = 0; k < pairs && !full(); ++k) {
      const std::uint16_t owner_number = owner_record(k);
      const std::uint8_t* m = bytes_ + layout_.member_entry(k);
      const std::uint16_t member_number = load_u16(m + member_at::member_record);
      const std::uint16_t key_field = load_u16(m + member_at::key_field);
      const std::uint8_t flags = m[member_at::flags];
      const RecordEntry owner = record(owner_number);
      const std::size_t at = layout_.member_entry(k);
      if (!(k >= owner.first_member && k < std::size_t{owner.first_member} + owner.member_total))
        add(at, Rule::pairing, [&](Words& w) {
          w << "member entry " << k << " is not on the member chain of record "
            << std::size_t{owner_number};
        });
      // An entry on two chains has been told already.
      if (!(scratch_.marks[k] & Scratch::kOnTwoChains) &&
          scratch_.owner_chain[k] != member_number + 1u)
        add(layout_.owner_entry(k), Rule::pairing, [&](Words& w) {
          w << "owner entry " << k << " is not on the owner chain of record "
            << std::size_t{member_number};
        });
      if (owner_number == member_number)
        add(at, Rule::self_connection, [&](Words& w) {
          w << "connection " << k << " connects record " << std::size_t{member_number}
            << " to itself";
        });
      if (scratch_.marks[k] & Scratch::kRepeated)
        add(at, Rule::duplicate_connection,
            [&](Words& w) { w << "connection " << k << " repeats an earlier one"; });
      if (flags & ~MEMBER_KEYED)
        add(at + member_at::flags, Rule::member_flags,
            [&](Words& w) { w << "member entry " << k << ": unknown bits"; });
      if (m[member_at::reserved] != 0)
        add(at + member_at::reserved, Rule::reserved,
            [&](Words& w) { w << "member entry " << k << ": nonzero"; });
      const std::size_t member_fields = record(member_number).field_total;
      if ((flags & MEMBER_KEYED) && key_field >= member_fields)
        add(at + member_at::key_field, Rule::key_field, [&](Words& w) {
          w << "member entry " << k << ": key field " << std::size_t{key_field}
            << " of a record with " << member_fields << " fields";
        });
      if (!(flags & MEMBER_KEYED) && key_field != 0)
        add(at + member_at::key_field, Rule::key_field, [&](Words& w) {
          w << "member entry " << k << " is not keyed but has key field " << std::size_t{key_field};
        });
    }
  }

  std::string_view image_;
  const std::uint8_t* bytes_;
  Sink& sink_;
  std::size_t limit_ = 1;  // readable() stops at its first finding whatever run() is asked
  std::size_t found_ = 0;
  DbdHeader header_;
  Layout layout_;
  Scratch scratch_{};
};

}  // namespace

std::string Violation::text() const {
  return "offset " + std::to_string(offset) + ": " + std::string(rule_name(rule)) + ": " + detail;
}

std::optional<Violation> check_readable(std::string_view image) {
  ListSink sink;
  if (Checker(image, sink).readable()) return std::nullopt;
  return std::move(sink.found.front());
}

std::vector<Violation> check_definition(std::string_view image, std::size_t limit) {
  ListSink sink;
  Checker checker(image, sink);
  if (checker.readable()) {
    // Rounded up to whole 16-bit numbers, the scratch tables' unit.
    std::vector<std::uint16_t> scratch(check_scratch_size(checker.layout()) / 2 + 1);
    (void)checker.run(scratch.data(), limit);
  }
  std::stable_sort(sink.found.begin(), sink.found.end(),
                   [](const Violation& a, const Violation& b) { return a.offset < b.offset; });
  return std::move(sink.found);
}

std::size_t check_scratch_size(const Layout& layout) {
  return Scratch::size(layout);
}

bool check_lean(std::string_view image, void* scratch, FirstFinding& first) {
  FirstSink sink(first);
  Checker checker(image, sink);
  return checker.readable() && checker.run(scratch, 1);
}

}  // namespace dbd
