// The definition file checker: every rule of a compiled file, one method per part of it.
#include "dbd/checker.h"

#include <algorithm>
#include <set>
#include <utility>

#include "dbd/dbd_format.h"
#include "dbd/entries.h"
#include "dbd/record_layout.h"

namespace dbd {

namespace {

const std::uint8_t* bytes_of(std::string_view image) {
  return reinterpret_cast<const std::uint8_t*>(image.data());
}

std::string num(std::size_t n) {
  return std::to_string(n);
}

bool name_ends(const Name& name) {
  return name_text(name).size() < NAME_SIZE;
}

// A name field: 1 to 31 name bytes, a NUL, and zero bytes to the end.
bool name_well_formed(const Name& name) {
  std::string_view text = name_text(name);
  if (text.empty() || text.size() >= NAME_SIZE) return false;
  for (char c : text)
    if (!is_name_byte(c)) return false;
  for (std::size_t i = text.size(); i < NAME_SIZE; ++i)
    if (name[i] != 0) return false;
  return true;
}

class Checker {
 public:
  Checker(std::string_view image, const Entries& entries, std::size_t limit)
      : image_(image),
        bytes_(entries.bytes),
        limit_(limit),
        header_(entries.header),
        layout_(entries.layout),
        records_(entries.records),
        owners_(entries.owners),
        members_(entries.members),
        fields_(entries.fields) {}

  std::vector<Violation> run() {
    for (void (Checker::*check)() :
         {&Checker::check_length, &Checker::check_banner, &Checker::check_prefix,
          &Checker::check_records, &Checker::check_fields, &Checker::check_owner_chains,
          &Checker::check_member_chains, &Checker::check_pairing}) {
      if (full()) break;
      (this->*check)();
    }
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Violation& a, const Violation& b) { return a.offset < b.offset; });
    return found_;
  }

 private:
  // Whether the findings asked for are all there: every check ends early then, and no text
  // is built for a finding that would not be kept.
  bool full() const { return found_.size() >= limit_; }

  template <typename Detail>
  void add(std::size_t offset, Rule rule, const Detail& detail) {
    if (!full()) found_.push_back({offset, rule, std::string(detail())});
  }

  void check_length() {
    if (image_.size() != layout_.file_size())
      add(layout_.file_size(), Rule::length, [&] {
        return "the file is " + num(image_.size()) + " bytes; its counts give " +
               num(layout_.file_size());
      });
    if (header_.owner_count != header_.member_count)
      add(header_at::owner_count, Rule::counts, [&] {
        return "owner_count " + num(header_.owner_count) + " differs from member_count " +
               num(header_.member_count);
      });
  }

  void check_banner() {
    std::string_view banner(image_.data(), BANNER_SIZE);
    std::string title =
        std::string(BANNER_TITLE) + std::string(DB_VERSION) + std::string(BANNER_LINE_END);
    if (banner.substr(0, title.size()) != title) {
      add(0, Rule::banner,
          [&] { return "does not begin with the title and version " + std::string(DB_VERSION); });
      return;
    }
    std::size_t at = title.size(), notice = at;
    while (at < BANNER_SIZE && is_printable(bytes_[at]))
      ++at;
    std::size_t notice_length = at - notice;
    std::string end = std::string(BANNER_END) + '\0';
    if (notice_length < 1 || notice_length > MAX_NOTICE_LENGTH ||
        banner.substr(at, end.size()) != end) {
      add(notice, Rule::banner, [&] {
        return "the notice line is not 1 to " + num(MAX_NOTICE_LENGTH) +
               " printable characters ended by CR LF, 0x1A and a zero byte";
      });
      return;
    }
    for (std::size_t i = at + end.size(); i < BANNER_SIZE; ++i)
      if (bytes_[i] != 0) {
        add(i, Rule::banner, [&] { return "a nonzero byte after the end of the text"; });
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
          [&] { return "not 1 to 5 printable characters followed by zero bytes"; });
    for (std::size_t i = header_at::reserved; i < HEADER_SIZE; ++i)
      if (bytes_[i] != 0) {
        add(i, Rule::reserved, [&] { return "a nonzero byte in the header's reserved bytes"; });
        break;
      }
  }

  void check_records() {
    std::size_t owner_sum = 0, member_sum = 0, field_sum = 0;
    for (std::size_t n = 0; n < records_.size(); ++n) {
      const DbdRecord& r = records_[n];
      std::size_t at = layout_.record_entry(n);
      owner_sum += r.owner_total;
      member_sum += r.member_total;
      field_sum += r.field_total;
      if (!name_well_formed(r.name))
        add(at + record_at::name, Rule::name,
            [&] { return "record " + num(n) + ": malformed name field"; });
      if (n > 0 && !(name_text(records_[n - 1].name) < name_text(r.name)))
        add(at + record_at::name, Rule::record_order,
            [&] { return "record " + num(n) + " does not sort after record " + num(n - 1); });
      if (r.owner_total == 0 && r.first_owner != 0)
        add(at + record_at::first_owner, Rule::first_entry, [&] {
          return "record " + num(n) + " has no owners but first_owner " + num(r.first_owner);
        });
      if (r.member_total == 0 && r.first_member != 0)
        add(at + record_at::first_member, Rule::first_entry, [&] {
          return "record " + num(n) + " has no members but first_member " + num(r.first_member);
        });
      if (r.field_total == 0 && r.first_field != 0)
        add(at + record_at::first_field, Rule::first_entry, [&] {
          return "record " + num(n) + " has no fields but first_field " + num(r.first_field);
        });
    }
    if (owner_sum != layout_.owner_count)
      add(header_at::owner_count, Rule::totals,
          [&] { return "owner totals add up to " + num(owner_sum) + ", not owner_count"; });
    if (member_sum != layout_.member_count)
      add(header_at::member_count, Rule::totals,
          [&] { return "member totals add up to " + num(member_sum) + ", not member_count"; });
    if (field_sum != layout_.field_count)
      add(header_at::field_count, Rule::totals,
          [&] { return "field totals add up to " + num(field_sum) + ", not field_count"; });
  }

  // Fields: each record's run lies inside the section, runs do not overlap, every entry is
  // well formed, lengths add up and key numbers count 0, 1, 2, ... within each record.
  void check_fields() {
    std::vector<long> owner_of(fields_.size(), -1);
    for (std::size_t n = 0; n < records_.size() && !full(); ++n)
      check_field_run(n, owner_of);
    for (std::size_t i = 0; i < fields_.size() && !full(); ++i)
      check_field(i);
  }

  // Record n's run of fields. A run that reaches a field of an earlier record is told once and
  // walked no further: its length and keys are not its own to check, and walking every field
  // of runs that all claim one section would take time in the square of its length.
  void check_field_run(std::size_t n, std::vector<long>& owner_of) {
    const DbdRecord& r = records_[n];
    std::size_t at = layout_.record_entry(n);
    const std::size_t end = std::size_t{r.first_field} + r.field_total;
    if (end > fields_.size()) {
      add(at + record_at::first_field, Rule::field_range, [&] {
        return "record " + num(n) + ": fields " + num(r.first_field) + " to " + num(end) +
               " run past the field section";
      });
      return;
    }
    RecordLayout layout;
    std::size_t next_key = 0;
    for (std::size_t i = r.first_field; i < end; ++i) {
      if (owner_of[i] >= 0) {
        add(layout_.field_entry(i), Rule::field_range, [&] {
          return "field " + num(i) + " belongs to records " + num(owner_of[i]) + " and " + num(n);
        });
        return;
      }
      owner_of[i] = static_cast<long>(n);
      const DbdField& f = fields_[i];
      layout.append(f.length);
      if (f.key_flags & FIELD_KEY) {
        if (f.key_number != next_key)
          add(layout_.field_entry(i) + field_at::key_number, Rule::key_number, [&] {
            return "field " + num(i) + " has key number " + num(f.key_number) + ", expected " +
                   num(next_key);
          });
        ++next_key;
      }
    }
    if (layout.size() != r.length || !layout.within_limit())
      add(at + record_at::length, Rule::record_length, [&] {
        return "record " + num(n) + " has length " + num(r.length) + "; its fields add up to " +
               num(layout.size());
      });
  }

  void check_field(std::size_t i) {
    const DbdField& f = fields_[i];
    std::size_t at = layout_.field_entry(i);
    const FieldType* type = find_field_type(f.type);
    if (!type)
      add(at + field_at::type, Rule::type, [&] { return "field " + num(i) + ": bad type bits"; });
    if (!name_well_formed(f.name))
      add(at + field_at::name, Rule::name,
          [&] { return "field " + num(i) + ": malformed name field"; });
    if (f.dimension == 0)
      add(at + field_at::dimension, Rule::dimension, [&] { return "field " + num(i) + ": 0"; });
    else if (type && f.length != field_length(*type, f.dimension))
      add(at + field_at::length, Rule::field_length, [&] {
        return "field " + num(i) + ": length " + num(f.length) + " is not dimension " +
               num(f.dimension) + " times " + num(type->element_size);
      });
    if (f.key_flags & ~FIELD_KEY)
      add(at + field_at::key_flags, Rule::key_flags,
          [&] { return "field " + num(i) + ": unknown flag bits"; });
    if (!(f.key_flags & FIELD_KEY) && f.key_number != 0)
      add(at + field_at::key_number, Rule::key_number,
          [&] { return "field " + num(i) + " is no key but has key number " + num(f.key_number); });
  }

  // Owner chains: exactly owner_total entries, ending in NO_ENTRY, with entry indexes and
  // owner records both strictly ascending. Records which chain each entry is on. A walk that
  // reaches an entry of an earlier chain is told once and goes no further, so the walks
  // together take each entry once.
  void check_owner_chains() {
    chain_of_owner_.assign(owners_.size(), kNoChain);
    for (std::size_t n = 0; n < records_.size() && !full(); ++n) {
      const DbdRecord& r = records_[n];
      if (r.owner_total == 0) continue;
      std::size_t at = layout_.record_entry(n) + record_at::first_owner;
      std::size_t index = r.first_owner, steps = 0;
      long previous_index = -1, previous_owner = -1;
      // Indexes must ascend, so the walk ends within the section's length.
      for (;;) {
        if (index >= owners_.size()) {
          add(at, Rule::owner_chain, [&] {
            return "record " + num(n) + ": chain reaches owner entry " + num(index) +
                   ", outside the owner section";
          });
          break;
        }
        const DbdOwner& o = owners_[index];
        if (static_cast<long>(index) <= previous_index || o.owner_record <= previous_owner) {
          add(layout_.owner_entry(index), Rule::owner_chain, [&] {
            return "record " + num(n) + ": owner entries or owner records do not ascend";
          });
          break;
        }
        if (chain_of_owner_[index] != kNoChain) {
          add(layout_.owner_entry(index), Rule::owner_chain,
              [&] { return "owner entry " + num(index) + " is on two chains"; });
          chain_of_owner_[index] = kTwoChains;
          break;
        }
        chain_of_owner_[index] = static_cast<long>(n);
        previous_index = static_cast<long>(index);
        previous_owner = o.owner_record;
        ++steps;
        if (o.next_owner == NO_ENTRY) {
          if (steps != r.owner_total)
            add(at, Rule::owner_chain, [&] {
              return "record " + num(n) + ": chain holds " + num(steps) + " entries, owner_total " +
                     num(r.owner_total);
            });
          break;
        }
        if (steps == r.owner_total) {
          add(layout_.owner_entry(index), Rule::owner_chain, [&] {
            return "record " + num(n) + ": chain goes on past owner_total " + num(r.owner_total);
          });
          break;
        }
        index = o.next_owner;
      }
    }
  }

  // Member chains: adjacent entries from first_member, each naming its successor, the last
  // NO_ENTRY; taken in record order they make up the whole member section. A chain that starts
  // out of place is told once; its walk stops at an entry an earlier chain has walked, so the
  // walks together take each entry once.
  void check_member_chains() {
    std::vector<bool> walked(members_.size(), false);
    std::size_t expected_first = 0;
    for (std::size_t n = 0; n < records_.size() && !full(); ++n) {
      const DbdRecord& r = records_[n];
      if (r.member_total == 0) continue;
      std::size_t at = layout_.record_entry(n) + record_at::first_member;
      if (r.first_member != expected_first) {
        add(at, Rule::member_chain, [&] {
          return "record " + num(n) + ": first_member " + num(r.first_member) + ", expected " +
                 num(expected_first);
        });
      }
      expected_first = std::size_t{r.first_member} + r.member_total;
      if (expected_first > members_.size()) {
        add(at, Rule::member_chain,
            [&] { return "record " + num(n) + ": member chain runs past the section"; });
        continue;
      }
      for (std::size_t i = r.first_member; i < expected_first && !walked[i]; ++i) {
        walked[i] = true;
        std::size_t want = i + 1 == expected_first ? NO_ENTRY : i + 1;
        if (members_[i].next_member != want)
          add(layout_.member_entry(i) + member_at::next_member, Rule::member_chain, [&] {
            return "member entry " + num(i) + " links to " + num(members_[i].next_member) +
                   ", expected " + num(want);
          });
      }
    }
  }

  // Owner entry k and member entry k describe one connection: each lies on the chain of the
  // record the other names; no self-connection, no connection made twice, keys in range.
  void check_pairing() {
    std::set<std::pair<unsigned, unsigned>> seen;
    std::size_t pairs = std::min(owners_.size(), members_.size());
    for (std::size_t k = 0; k < pairs && !full(); ++k) {
      const DbdOwner& o = owners_[k];
      const DbdMember& m = members_[k];
      const DbdRecord& owner = records_[o.owner_record];
      std::size_t at = layout_.member_entry(k);
      if (!(k >= owner.first_member && k < std::size_t{owner.first_member} + owner.member_total))
        add(at, Rule::pairing, [&] {
          return "member entry " + num(k) + " is not on the member chain of record " +
                 num(o.owner_record);
        });
      // An entry on two chains has been told already.
      if (chain_of_owner_[k] != kTwoChains && chain_of_owner_[k] != m.member_record)
        add(layout_.owner_entry(k), Rule::pairing, [&] {
          return "owner entry " + num(k) + " is not on the owner chain of record " +
                 num(m.member_record);
        });
      if (o.owner_record == m.member_record)
        add(at, Rule::self_connection, [&] {
          return "connection " + num(k) + " connects record " + num(m.member_record) + " to itself";
        });
      if (!seen.emplace(o.owner_record, m.member_record).second)
        add(at, Rule::duplicate_connection,
            [&] { return "connection " + num(k) + " repeats an earlier one"; });
      if (m.flags & ~MEMBER_KEYED)
        add(at + member_at::flags, Rule::member_flags,
            [&] { return "member entry " + num(k) + ": unknown bits"; });
      if (m.reserved != 0)
        add(at + member_at::reserved, Rule::reserved,
            [&] { return "member entry " + num(k) + ": nonzero"; });
      if ((m.flags & MEMBER_KEYED) && m.key_field >= records_[m.member_record].field_total)
        add(at + member_at::key_field, Rule::key_field, [&] {
          return "member entry " + num(k) + ": key field " + num(m.key_field) +
                 " of a record with " + num(records_[m.member_record].field_total) + " fields";
        });
      if (!(m.flags & MEMBER_KEYED) && m.key_field != 0)
        add(at + member_at::key_field, Rule::key_field, [&] {
          return "member entry " + num(k) + " is not keyed but has key field " + num(m.key_field);
        });
    }
  }

  std::string_view image_;
  const std::uint8_t* bytes_;
  std::size_t limit_;
  const DbdHeader& header_;
  const Layout& layout_;
  const std::vector<DbdRecord>& records_;
  const std::vector<DbdOwner>& owners_;
  const std::vector<DbdMember>& members_;
  const std::vector<DbdField>& fields_;
  // The record whose owner chain holds each owner entry, or one of these.
  static constexpr long kNoChain = -1, kTwoChains = -2;
  std::vector<long> chain_of_owner_;
  std::vector<Violation> found_;
};

// An owner or member entry that names a record beyond the last.
Violation record_beyond(std::size_t at, const char* entry, std::size_t n, std::size_t record,
                        const Layout& layout) {
  return Violation{at, Rule::record_number,
                   std::string(entry) + " " + num(n) + " names record " + num(record) +
                       ", beyond the " + num(layout.record_count) + " records"};
}

}  // namespace

std::optional<Violation> check_readable(std::string_view image) {
  const std::uint8_t* bytes = bytes_of(image);
  if (image.size() < HEADER_SIZE)
    return Violation{
        image.size(), Rule::length,
        "shorter than the " + num(HEADER_SIZE) + "-byte header (" + num(image.size()) + " bytes)"};
  const Layout layout = Layout::of(decode_header(bytes));
  if (image.size() < layout.file_size())
    return Violation{image.size(), Rule::length,
                     "too short for its counts (" + num(image.size()) + " bytes, " +
                         num(layout.file_size()) + " needed)"};
  for (std::size_t n = 0; n < layout.record_count; ++n)
    if (!name_ends(decode_record(bytes + layout.record_entry(n)).name))
      return Violation{layout.record_entry(n) + record_at::name, Rule::name,
                       "record " + num(n) + " has a name without its terminating zero"};
  for (std::size_t n = 0; n < layout.owner_count; ++n) {
    std::size_t at = layout.owner_entry(n) + owner_at::owner_record;
    if (load_u16(bytes + at) >= layout.record_count)
      return record_beyond(at, "owner", n, load_u16(bytes + at), layout);
  }
  for (std::size_t n = 0; n < layout.member_count; ++n) {
    std::size_t at = layout.member_entry(n) + member_at::member_record;
    if (load_u16(bytes + at) >= layout.record_count)
      return record_beyond(at, "member", n, load_u16(bytes + at), layout);
  }
  for (std::size_t n = 0; n < layout.field_count; ++n)
    if (!name_ends(decode_field(bytes + layout.field_entry(n)).name))
      return Violation{layout.field_entry(n) + field_at::name, Rule::name,
                       "field " + num(n) + " has a name without its terminating zero"};
  return std::nullopt;
}

std::string Violation::text() const {
  return "offset " + num(offset) + ": " + std::string(rule_name(rule)) + ": " + detail;
}

std::vector<Violation> check_definition(std::string_view image, std::size_t limit) {
  if (auto damage = check_readable(image)) return {*damage};
  const Entries entries(image);
  return check_entries(image, entries, limit);
}

std::vector<Violation> check_entries(std::string_view image, const Entries& entries,
                                     std::size_t limit) {
  return Checker(image, entries, limit).run();
}

}  // namespace dbd
