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

// Each eight bytes of the name as kept multiplied into the hash and folded: names hold few
// bytes and differ anywhere, so every byte counts.
[[gnu::always_inline]] inline std::uint32_t hash_name(std::string_view name) {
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
[[gnu::always_inline]] inline std::size_t find_slot(const Analysis& a, std::string_view name,
                                                    std::uint32_t hash) {
  std::size_t mask = a.name_index.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::uint64_t entry = a.name_index[slot];
    if (record_in(entry) == 0) return slot;
    if ((entry >> 32) == hash && same_name(a.records[record_in(entry) - 1].name, name)) return slot;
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

// Key fields by name: the 0-based position of the first field of a name among a member's
// fields. A member of few fields is searched field by field, which is all most members need;
// the fields of a larger one go into an index the first time a key of it is looked up, so
// that every member's fields are read once however many connections are keyed on them.
class KeyFieldFinder {
 public:
  explicit KeyFieldFinder(const Analysis& a) : a_(a) {}

  // The position of the first field named `name` among the fields of record `member`, or -1.
  std::int32_t find(std::uint32_t member, std::string_view name) {
    const Record& record = a_.records[member];
    if (record.field_count <= SEARCHED_UP_TO) {
      for (std::uint32_t q = 0; q < record.field_count; ++q)
        if (same_name(a_.fields[record.first_field + q].name, name))
          return static_cast<std::int32_t>(q);
      return -1;
    }
    if (indexed_.empty()) indexed_.assign(a_.records.size(), false);
    if (!indexed_[member]) add_fields_of(member);
    std::uint64_t entry = slots_[find_slot(member, name, hash_of(member, name))];
    if (field_in(entry) == 0) return -1;
    return static_cast<std::int32_t>(field_in(entry) - 1 - record.first_field);
  }

 private:
  // Beyond this many fields a member is indexed rather than searched.
  static constexpr std::uint32_t SEARCHED_UP_TO = 16;

  // Slots as in the record index: the hash in the high half, the field's index in
  // Analysis::fields + 1 in the low half (0 for an empty slot); a power of two of them, at
  // most half full. The hash is of the member and the name, so that the members share one
  // table.
  static std::uint32_t hash_of(std::uint32_t member, std::string_view name) {
    return hash_name(name) ^ (member * 0x9E3779B9U);
  }
  static std::uint32_t field_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }

  // The slot holding the first field `name` of `member`, or the empty slot where it would go.
  std::size_t find_slot(std::uint32_t member, std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      std::uint64_t entry = slots_[slot];
      if (field_in(entry) == 0) return slot;
      if ((entry >> 32) != hash) continue;
      const Field& f = a_.fields[field_in(entry) - 1];
      if (f.record == member && same_name(f.name, name)) return slot;
    }
  }

  // Room for `more` entries besides those the table holds, the table at most half full.
  void make_room(std::size_t more) {
    const std::size_t wanted = std::max<std::size_t>(64, std::bit_ceil(2 * (used_ + more)));
    if (wanted <= slots_.size()) return;
    auto older = std::move(slots_);
    slots_.assign(wanted, 0);
    const std::size_t mask = wanted - 1;
    for (std::uint64_t entry : older) {
      if (field_in(entry) == 0) continue;
      std::size_t slot = (entry >> 32) & mask;
      while (field_in(slots_[slot]) != 0)
        slot = (slot + 1) & mask;
      slots_[slot] = entry;
    }
  }

  // The member's fields in declaration order; a later field of a name already there is
  // left out, so that the first of a name is the one found.
  void add_fields_of(std::uint32_t member) {
    const Record& record = a_.records[member];
    make_room(record.field_count);
    for (std::uint32_t q = 0; q < record.field_count; ++q) {
      const std::uint32_t field = record.first_field + q;
      const std::string_view name = a_.fields[field].name;
      const std::uint32_t hash = hash_of(member, name);
      const std::size_t slot = find_slot(member, name, hash);
      if (field_in(slots_[slot]) != 0) continue;
      slots_[slot] = (std::uint64_t{hash} << 32) | (field + 1);
      ++used_;
    }
    indexed_[member] = true;
  }

  const Analysis& a_;
  std::vector<std::uint64_t> slots_;
  std::vector<bool> indexed_;  // declaration index -> whether its fields are in the table
  std::size_t used_ = 0;
};

class ChainBuilder {
 public:
  ChainBuilder(Analysis& a, Reporter& reporter)
      : a_(a), report_(reporter), last_owner_(a.records.size(), dbd::NO_ENTRY) {}

  // Owner records in record-number order, each with its connections in the order they were
  // declared. Each connection makes one owner entry and one member entry, at the same index
  // of the two lists.
  void build() {
    a_.owners.resize(a_.connections.size());
    a_.members.resize(a_.connections.size());
    std::size_t index = 0;
    for (std::size_t number = 0; number < a_.name_order.size(); ++number) {
      Record& owner = a_.records[a_.name_order[number]];
      const Connection* connections = a_.connections.data() + owner.first_connection;
      for (std::size_t k = 0; k < owner.connection_count; ++k, ++index) {
        const Connection& c = connections[k];
        auto member = static_cast<std::size_t>(c.member);
        add_owner_entry(index, static_cast<std::uint16_t>(number), member);
        add_member_entry(index, owner, c, member);
      }
    }
    a_.chains_built = true;
  }

 private:
  void add_owner_entry(std::size_t index, std::uint16_t owner_number, std::size_t member) {
    auto entry = static_cast<std::uint16_t>(index);
    Record& m = a_.records[member];
    if (m.owner_total == 0)
      m.first_owner = entry;
    else
      a_.owners[last_owner_[member]].next_owner = entry;
    last_owner_[member] = entry;
    ++m.owner_total;
    a_.owners[index] = {dbd::NO_ENTRY, owner_number};
  }

  void add_member_entry(std::size_t index, Record& owner, const Connection& c, std::size_t member) {
    dbd::DbdMember& entry = a_.members[index];
    entry = {dbd::NO_ENTRY, static_cast<std::uint16_t>(a_.records[member].number), 0, 0, 0};
    if (!c.key_name.empty()) {
      if (c.key_field < 0) {
        report_.error(ERR_KEY_FIELD_NOT_FOUND, c.key_span, c.statement.end - 1, c.key_name, true);
      } else {
        entry.key_field = static_cast<std::uint16_t>(c.key_field);
        entry.flags = dbd::MEMBER_KEYED;
      }
    }
    // A record's connections are handled one after another, so the entry before this one is
    // the end of this record's chain.
    if (owner.member_total == 0)
      owner.first_member = static_cast<std::uint16_t>(index);
    else
      a_.members[index - 1].next_member = static_cast<std::uint16_t>(index);
    ++owner.member_total;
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
      if ((entry >> 32) == hash && same_name(a.records[record_in(entry) - 1].name, name))
        return false;
    a.name_index[slot] = slot_of(hash, record);
  }
  return true;
}

namespace {

// The record of a name as kept (at most MAX_NAME_LENGTH bytes) in an index that is built, or -1.
[[gnu::always_inline]] inline std::int32_t find_kept(const Analysis& a, std::string_view name) {
  std::uint64_t entry = a.name_index[find_slot(a, name, hash_name(name))];
  return static_cast<std::int32_t>(record_in(entry)) - 1;
}

}  // namespace

std::int32_t NameIndex::find(const Analysis& a, std::string_view name) {
  if (a.name_index.empty()) return -1;
  return find_kept(a, name.substr(0, std::min(name.size(), dbd::MAX_NAME_LENGTH)));
}

namespace {

using SortEntry = std::pair<std::uint64_t, std::uint32_t>;  // leading word, declaration index

// Sorts the entries by their leading words, stably, `DIGIT_BITS` bits a pass from the least
// significant (a radix sort): one pass over the entries counts every digit, and a pass is
// skipped where all entries hold the same digit (the zero padding of short names, mostly).
template <unsigned DIGIT_BITS>
void radix_sort(std::vector<SortEntry>& sorted, std::vector<SortEntry>& moved) {
  constexpr unsigned PASSES = 64 / DIGIT_BITS;
  constexpr std::size_t RADIX = std::size_t{1} << DIGIT_BITS;
  static_assert(PASSES * DIGIT_BITS == 64);
  const std::size_t n = sorted.size();
  if (n == 0) return;
  auto digit = [](std::uint64_t key, unsigned pass) {
    return static_cast<std::size_t>((key >> (DIGIT_BITS * pass)) & (RADIX - 1));
  };
  std::vector<std::uint32_t> counts(PASSES * RADIX);
  for (const SortEntry& e : sorted)
    for (unsigned pass = 0; pass < PASSES; ++pass)
      ++counts[pass * RADIX + digit(e.first, pass)];
  for (unsigned pass = 0; pass < PASSES; ++pass) {
    std::uint32_t* count = counts.data() + pass * RADIX;
    if (count[digit(sorted[0].first, pass)] == n) continue;
    std::uint32_t next = 0;
    for (std::size_t d = 0; d < RADIX; ++d)
      next += std::exchange(count[d], next);
    for (const SortEntry& e : sorted)
      moved[count[digit(e.first, pass)]++] = e;
    sorted.swap(moved);
  }
}

// From this many records on, the leading words are sorted two bytes a pass: half the passes
// over the records, for 65,536 counts a pass, which only that many records repay.
constexpr std::size_t TWO_BYTE_DIGITS_FROM = 32768;

}  // namespace

// Sorted by the first eight bytes of the names alone, the whole names only where those tie:
// names mostly differ in their first eight bytes. The eight bytes are sorted as a number by a
// radix sort (one byte a pass, two from TWO_BYTE_DIGITS_FROM records on). Records whose names
// tie in those bytes stay in declaration order and are then sorted among themselves by the
// whole name. A sort from the most significant byte moves an entry fewer times, but a run just
// longer than it sorts by insertion costs it a pass over 256 counts, so its work grows faster
// than the records; this one's does not.
void number_records(Analysis& a) {
  const std::size_t n = a.records.size();
  std::vector<SortEntry> sorted(n), moved(n);
  for (std::uint32_t i = 0; i < n; ++i)
    sorted[i] = {leading_word(a.records[i].name), i};
  if (n >= TWO_BYTE_DIGITS_FROM)
    radix_sort<16>(sorted, moved);
  else
    radix_sort<8>(sorted, moved);
  for (std::size_t run = 0; run < n;) {
    std::size_t end = run + 1;
    while (end < n && sorted[end].first == sorted[run].first)
      ++end;
    if (end - run > 1)
      std::sort(sorted.begin() + run, sorted.begin() + end,
                [&a](const SortEntry& x, const SortEntry& y) {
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

namespace {

// --- for a person: each unknown name with the name it is close to, and the unknown names
// that follow from an earlier mistake as notes under it

// The diagnostic of the first error with this number, or null.
Diagnostic* first_error(Analysis& a, int code) {
  for (Diagnostic& d : a.diagnostics)
    if (d.severity == Severity::error && d.number == code) return &d;
  return nullptr;
}

// Where `name` stands as a whole word in the comment that runs to the end of the source, or
// an empty span when it does not (or no comment does).
Span name_in_unclosed_comment(const Analysis& a, std::string_view name) {
  if (a.tokens.size() < 2) return {};
  const Lexeme& comment = a.tokens[a.tokens.size() - 2];
  if (comment.kind != TK_COMMENT || !comment.unterminated()) return {};
  std::string_view text = a.text(comment);
  auto word_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    std::size_t end = at + name.size();
    if ((at == 0 || !word_byte(text[at - 1])) && (end == text.size() || !word_byte(text[end])))
      return {static_cast<std::uint32_t>(comment.offset + at),
              static_cast<std::uint32_t>(comment.offset + end)};
  }
  return {};
}

// Suggestions are looked for while the errors are few: each looks at every record.
bool few_errors(const Analysis& a) {
  return a.error_count < MAX_ERRORS;
}

// `lone_missing`: this is the one name that the connections name and no record has. Where a
// record is defined twice, that name is most likely the one the second was meant to have.
void no_such_record(Analysis& a, Reporter& reporter, const Connection& c, bool lone_missing) {
  std::string name(c.member_name);
  Diagnostic* duplicate = first_error(a, ERR_STRUCTURE_DEFINED);
  if (duplicate && lone_missing) {
    duplicate->notes.push_back({c.member_span, "no record is named \"" + name +
                                                   "\": was the record defined twice meant to "
                                                   "be it?"});
    return;
  }
  Suggestion suggestion(c.member_name);
  if (few_errors(a))
    for (const Record& r : a.records)
      if (&r != &a.records[c.owner]) suggestion.consider(r.name);
  if (!suggestion.best().empty()) {
    const Record& meant = a.records[static_cast<std::size_t>(a.find_record(suggestion.best()))];
    reporter.explained(ERR_NO_SUCH_RECORD,
                       "record does not exist \"" + name + '"' + did_you_mean(suggestion.best()),
                       c.member_span, {{meant.name_span, "declared here"}},
                       {{c.member_span, std::string(suggestion.best())}});
    return;
  }
  // Lost to a comment never closed, or to a record named as another.
  Span lost = name_in_unclosed_comment(a, c.member_name);
  Diagnostic* cause = lost.empty() ? nullptr : first_error(a, ERR_END_OF_FILE);
  if (cause) {
    cause->notes.push_back({c.member_span, "record \"" + name +
                                               "\" is connected to here, but its declaration is "
                                               "inside the comment"});
    return;
  }
  reporter.error(ERR_NO_SUCH_RECORD, c.member_span, c.statement.end - 1, c.member_name);
}

// The records defined under a name already taken, each linked from the record the name
// finds (or from the one defined before it under that name): the other definitions of a
// member, found in one pass over the records.
std::vector<std::int32_t> later_definitions(const Analysis& a) {
  std::vector<std::int32_t> next(a.records.size(), -1);
  for (std::uint32_t r = 0; r < a.records.size(); ++r) {
    const std::int32_t first = find_kept(a, a.records[r].name);
    if (first < 0 || static_cast<std::uint32_t>(first) == r) continue;
    next[r] = next[static_cast<std::size_t>(first)];
    next[static_cast<std::size_t>(first)] = static_cast<std::int32_t>(r);
  }
  return next;
}

// A key field the member lacks. Where the member is defined twice, a field of either
// definition is no error of its own (`later`: later_definitions, empty when no record is).
// The field it is close to is looked for while the errors are few, as each such look reads
// every field of the member.
void no_such_key_field(Analysis& a, Reporter& reporter, Connection& c, KeyFieldFinder& keys,
                       const std::vector<std::int32_t>& later) {
  const auto member = static_cast<std::size_t>(c.member);
  if (!later.empty())
    for (std::int32_t r = later[member]; r >= 0; r = later[static_cast<std::size_t>(r)])
      if (keys.find(static_cast<std::uint32_t>(r), c.key_name) >= 0) return;
  const Record& record = a.records[member];
  Suggestion suggestion(c.key_name);
  if (few_errors(a))
    for (const Field& f : a.fields_of(record))
      suggestion.consider(f.name);
  std::vector<Fix> fixes;
  if (!suggestion.best().empty()) fixes.push_back({c.key_span, std::string(suggestion.best())});
  reporter.explained(
      ERR_KEY_FIELD_NOT_FOUND,
      "connect key field not found \"" + std::string(c.key_name) + '"' +
          did_you_mean(suggestion.best()),
      c.key_span,
      {{record.name_span, "record \"" + std::string(record.name) + "\" has no field of that name"}},
      std::move(fixes));
}

// Whether the connections name exactly one name that no record has.
bool lone_missing_name(const Analysis& a) {
  std::string_view missing;
  for (const Connection& c : a.connections)
    if (find_kept(a, c.member_name) < 0) {
      if (!missing.empty() && missing != c.member_name) return false;
      missing = c.member_name;
    }
  return !missing.empty();
}

}  // namespace

void resolve(Analysis& a, Reporter& reporter) {
  const bool person = reporter.for_person();
  const bool defined_twice = person && first_error(a, ERR_STRUCTURE_DEFINED);
  const bool lone_missing = defined_twice && lone_missing_name(a);
  KeyFieldFinder keys(a);
  std::vector<std::int32_t> later;  // built at the first key a member lacks, when it matters
  for (Connection& c : a.connections) {
    c.member = find_kept(a, c.member_name);  // the index is built, and names are kept
    if (c.member < 0) {
      if (person)
        no_such_record(a, reporter, c, lone_missing);
      else
        reporter.error(ERR_NO_SUCH_RECORD, c.member_span, c.statement.end - 1, c.member_name);
      continue;
    }
    if (!c.key_name.empty()) {
      c.key_field = keys.find(static_cast<std::uint32_t>(c.member), c.key_name);
      // The compiler finds a key field missing only where the source has no other error; a
      // person is told at once.
      if (c.key_field < 0 && person) {
        if (defined_twice && later.empty()) later = later_definitions(a);
        no_such_key_field(a, reporter, c, keys, later);
      }
    }
  }
  if (a.error_count != 0) return;
  ChainBuilder(a, reporter).build();
}

}  // namespace ddl
