// The records by name: the index that finds a record, the record numbers (name order), and
// connection resolution. Records are found through the index and the last owner entry of
// every record is remembered, so building the chains is linear in the number of connections;
// the entries and their order are those of walking the lists from the head.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "ddl/phases.h"

namespace ddl {

namespace {

// The `length` bytes at `p` (at most eight) as a little-endian number, the bytes after them
// zero: eight bytes by one load, fewer by two overlapping loads (the bytes both put in the
// same place are the same), so that no byte after the name is read.
std::uint64_t load_word(const char* p, std::size_t length) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (length >= 8) {
      std::memcpy(&word, p, 8);
    } else if (length >= 4) {
      std::uint32_t low = 0, high = 0;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + length - 4, 4);
      word = low | std::uint64_t{high} << (8 * (length - 4));
    } else if (length > 0) {
      auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
      word =
          byte(0) | byte(length / 2) << (8 * (length / 2)) | byte(length - 1) << (8 * (length - 1));
    }
  } else {
    std::memcpy(&word, p, std::min<std::size_t>(length, 8));
  }
  return word;
}

// Each eight bytes of the name as kept multiplied into the hash and folded: names hold few
// bytes and differ anywhere, so every byte counts.
std::uint32_t hash_name(std::string_view name) {
  std::size_t length = std::min(name.size(), dbd::MAX_NAME_LENGTH);
  const char* p = name.data();
  std::uint64_t hash = 0;
  auto mix = [&hash](std::uint64_t bytes) {
    hash = (hash ^ bytes) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 29;
  };
  for (; length > 8; p += 8, length -= 8)
    mix(load_word(p, 8));
  mix(load_word(p, length));
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Slots of the index: the hash in the high half, the declaration index + 1 in the low half
// (0 for an empty slot). A power of two of them, at most half full.
std::uint64_t slot_of(std::uint32_t hash, std::uint32_t record) {
  return (std::uint64_t{hash} << 32) | (record + 1);
}
std::uint32_t record_in(std::uint64_t slot) {
  return static_cast<std::uint32_t>(slot);
}

// The slot holding `name`, or the empty slot where it would go.
std::size_t find_slot(const Analysis& a, std::string_view name, std::uint32_t hash) {
  std::size_t mask = a.name_index.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::uint64_t entry = a.name_index[slot];
    if (record_in(entry) == 0) return slot;
    if ((entry >> 32) == hash && a.records[record_in(entry) - 1].name == name) return slot;
  }
}

// The slots for `records` records: at most half full, at least 64.
std::size_t slots_for(std::size_t records) {
  return std::max<std::size_t>(64, std::bit_ceil(2 * (records + 1)));
}

void grow(Analysis& a) {
  auto older = std::move(a.name_index);
  a.name_index.assign(older.empty() ? slots_for(0) : older.size() * 2, 0);
  std::size_t mask = a.name_index.size() - 1;
  for (std::uint64_t entry : older) {
    if (record_in(entry) == 0) continue;
    std::size_t slot = (entry >> 32) & mask;
    while (record_in(a.name_index[slot]) != 0)
      slot = (slot + 1) & mask;
    a.name_index[slot] = entry;
  }
}

// The first eight bytes of a name's zero-padded field as a big-endian number: since names
// hold no zero byte, comparing them compares the names' starts in unsigned byte order, a
// shorter name first where one is the start of the other.
std::uint64_t leading_word(std::string_view name) {
  std::uint64_t bytes = load_word(name.data(), std::min<std::size_t>(name.size(), 8));
  return std::endian::native == std::endian::little ? __builtin_bswap64(bytes) : bytes;
}

// The 0-based position of the first field named `name` among the record's fields, or -1.
std::int32_t find_key_field(const Analysis& a, const Record& record, std::string_view name) {
  for (std::uint32_t q = 0; q < record.field_count; ++q)
    if (a.fields[record.first_field + q].name == name) return static_cast<std::int32_t>(q);
  return -1;
}

class ChainBuilder {
 public:
  ChainBuilder(Analysis& a, Reporter& reporter)
      : a_(a), report_(reporter), last_owner_(a.records.size(), dbd::NO_ENTRY) {}

  // Owner records in record-number order, each with its connections in the order they were
  // declared.
  void build() {
    a_.owners.reserve(a_.connections.size());
    a_.members.reserve(a_.connections.size());
    for (std::size_t number = 0; number < a_.name_order.size(); ++number) {
      Record& owner = a_.records[a_.name_order[number]];
      for (std::size_t k = 0; k < owner.connection_count; ++k) {
        const Connection& c = a_.connections[owner.first_connection + k];
        auto member = static_cast<std::size_t>(c.member);
        add_owner_entry(static_cast<std::uint16_t>(number), member);
        add_member_entry(owner, c, member);
      }
    }
    a_.chains_built = true;
  }

 private:
  void add_owner_entry(std::uint16_t owner_number, std::size_t member) {
    auto index = static_cast<std::uint16_t>(a_.owners.size());
    Record& m = a_.records[member];
    if (m.owner_total == 0)
      m.first_owner = index;
    else
      a_.owners[last_owner_[member]].next_owner = index;
    last_owner_[member] = index;
    ++m.owner_total;
    a_.owners.push_back({dbd::NO_ENTRY, owner_number});
  }

  void add_member_entry(Record& owner, const Connection& c, std::size_t member) {
    dbd::DbdMember entry{dbd::NO_ENTRY, static_cast<std::uint16_t>(a_.records[member].number), 0, 0,
                         0};
    if (!c.key_name.empty()) {
      if (c.key_field < 0) {
        report_.error(ERR_KEY_FIELD_NOT_FOUND, c.key_span, c.statement.end - 1, c.key_name, true);
      } else {
        entry.key_field = static_cast<std::uint16_t>(c.key_field);
        entry.flags = dbd::MEMBER_KEYED;
      }
    }
    auto index = static_cast<std::uint16_t>(a_.members.size());
    // A record's connections are handled one after another, so the last member entry so far
    // is the end of this record's chain.
    if (owner.member_total == 0)
      owner.first_member = index;
    else
      a_.members.back().next_member = index;
    ++owner.member_total;
    a_.members.push_back(entry);
  }

  Analysis& a_;
  Reporter& report_;
  std::vector<std::uint16_t> last_owner_;  // declaration index -> last owner entry
};

}  // namespace

bool NameIndex::insert(Analysis& a, std::uint32_t record) {
  std::string_view name = a.records[record].name;
  std::uint32_t hash = hash_name(name);
  if (2 * (a.records.size() + 1) > a.name_index.size()) grow(a);
  std::size_t slot = find_slot(a, name, hash);
  if (record_in(a.name_index[slot]) != 0) return false;
  a.name_index[slot] = slot_of(hash, record);
  return true;
}

void NameIndex::reserve(Analysis& a, std::size_t records) {
  a.name_index.assign(slots_for(records), 0);
}

bool NameIndex::build(Analysis& a) {
  reserve(a, a.records.size());
  const std::size_t mask = a.name_index.size() - 1;
  for (std::uint32_t record = 0; record < a.records.size(); ++record) {
    std::string_view name = a.records[record].name;
    std::uint32_t hash = hash_name(name);
    std::size_t slot = hash & mask;
    for (std::uint64_t entry; (entry = a.name_index[slot]) != 0; slot = (slot + 1) & mask)
      if ((entry >> 32) == hash && a.records[record_in(entry) - 1].name == name) return false;
    a.name_index[slot] = slot_of(hash, record);
  }
  return true;
}

std::int32_t NameIndex::find(const Analysis& a, std::string_view name) {
  if (a.name_index.empty()) return -1;
  name = name.substr(0, std::min(name.size(), dbd::MAX_NAME_LENGTH));
  std::uint64_t entry = a.name_index[find_slot(a, name, hash_name(name))];
  return static_cast<std::int32_t>(record_in(entry)) - 1;
}

// Sorted by the first eight bytes of the names alone, the whole names only where those tie:
// names mostly differ in their first eight bytes. The eight bytes are sorted as a number, one
// byte a pass from the last, each pass stable (a radix sort): one pass over the names counts
// every byte, and a pass is skipped where all names hold the same byte (the zero padding of
// short names, mostly). Records whose names tie in those bytes stay in declaration order and
// are then sorted among themselves by the whole name. A sort from the most significant byte
// moves an entry fewer times, but a run just longer than it sorts by insertion costs it a
// pass over 256 counts, so its work grows faster than the records; this one's does not.
void number_records(Analysis& a) {
  using Entry = std::pair<std::uint64_t, std::uint32_t>;  // leading word, declaration index
  const std::size_t n = a.records.size();
  std::vector<Entry> sorted(n), moved(n);
  std::array<std::array<std::uint32_t, 256>, 8> counts{};
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t key = leading_word(a.records[i].name);
    sorted[i] = {key, i};
    for (std::size_t pass = 0; pass < 8; ++pass)
      ++counts[pass][(key >> (8 * pass)) & 0xFF];
  }
  for (std::size_t pass = 0; pass < 8 && n > 0; ++pass) {
    auto& count = counts[pass];
    if (count[(sorted[0].first >> (8 * pass)) & 0xFF] == n) continue;
    std::uint32_t next = 0;
    for (std::uint32_t& c : count)
      next += std::exchange(c, next);
    for (const Entry& e : sorted)
      moved[count[(e.first >> (8 * pass)) & 0xFF]++] = e;
    sorted.swap(moved);
  }
  for (std::size_t run = 0; run < n;) {
    std::size_t end = run + 1;
    while (end < n && sorted[end].first == sorted[run].first)
      ++end;
    if (end - run > 1)
      std::sort(sorted.begin() + run, sorted.begin() + end, [&a](const Entry& x, const Entry& y) {
        std::string_view nx = a.records[x.second].name, ny = a.records[y.second].name;
        return nx != ny ? nx < ny : x.second < y.second;
      });
    run = end;
  }
  a.name_order.clear();
  a.name_order.reserve(n);
  for (const auto& [key, index] : sorted) {
    a.records[index].number = static_cast<std::uint32_t>(a.name_order.size());
    a.name_order.push_back(index);
  }
}

void resolve(Analysis& a, Reporter& reporter) {
  for (Connection& c : a.connections) {
    c.member = NameIndex::find(a, c.member_name);
    if (c.member < 0) {
      reporter.error(ERR_NO_SUCH_RECORD, c.member_span, c.statement.end - 1, c.member_name);
      continue;
    }
    if (!c.key_name.empty())
      c.key_field = find_key_field(a, a.records[static_cast<std::size_t>(c.member)], c.key_name);
  }
  if (a.error_count != 0) return;
  ChainBuilder(a, reporter).build();
}

}  // namespace ddl
