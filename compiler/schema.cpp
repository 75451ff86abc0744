// Building the schema model. Records are kept in declaration order with an index by name,
// whose order (unsigned byte order) gives the record numbers.
#include "compiler/schema.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace schemac {

namespace {

// Stops the compilation when a 16-bit count of the definition file is full.
void check_room(Diagnostics& diagnostics, std::size_t count, const char* what) {
  if (count < dbd::MAX_COUNT) return;
  diagnostics.fatal(Fatal::too_many_entries, dbd::MAX_COUNT, what);
}

// The field's dimension: 1 without a constant. A constant of 0, one above 65535 or one that
// makes the field longer than 65535 bytes is an error, and the field gets dimension 1.
std::uint16_t checked_dimension(Diagnostics& diagnostics, const FieldDeclaration& declared) {
  if (declared.dimension.empty()) return 1;
  // The scanner keeps at most ten digits, so the value fits 64 bits.
  std::uint64_t value = 0;
  for (char digit : declared.dimension)
    value = value * 10 + static_cast<unsigned>(digit - '0');
  if (value == 0) {
    diagnostics.report_error(ERR_INVALID_CONSTANT, declared.dimension);
    return 1;
  }
  if (value > dbd::MAX_COUNT) {
    diagnostics.report_error(ERR_CONSTANT_SIZE);
    return 1;
  }
  if (value * declared.type.element_size > dbd::MAX_COUNT) {
    diagnostics.report_error(ERR_FIELD_SIZE);
    return 1;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// The four words of the name field, each multiplied into the hash and folded: names hold
// few bytes and differ anywhere, so every byte counts.
std::uint32_t Schema::hash_name(const dbd::Name& name) {
  std::uint64_t hash = 0;
  for (std::size_t word = 0; word < dbd::NAME_SIZE / 8; ++word) {
    std::uint64_t bytes;
    std::memcpy(&bytes, name.data() + 8 * word, 8);
    hash = (hash ^ bytes) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 29;
  }
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::size_t Schema::find_slot(const dbd::Name& name, std::uint32_t hash) const {
  std::size_t mask = by_name_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const NameSlot& entry = by_name_[slot];
    if (entry.record == 0) return slot;
    if (entry.hash == hash && records[entry.record - 1].entry.name == name) return slot;
  }
}

void Schema::grow_name_index() {
  std::vector<NameSlot> older = std::move(by_name_);
  by_name_.assign(older.empty() ? 64 : older.size() * 2, NameSlot{});
  std::size_t mask = by_name_.size() - 1;
  for (const NameSlot& entry : older) {
    if (entry.record == 0) continue;
    std::size_t slot = entry.hash & mask;
    while (by_name_[slot].record != 0)
      slot = (slot + 1) & mask;
    by_name_[slot] = entry;
  }
}

void Schema::new_record(std::string_view name) {
  dbd::Name stored = dbd::make_name(name);
  std::uint32_t hash = hash_name(stored);
  if (2 * (records.size() + 1) > by_name_.size()) grow_name_index();
  std::size_t slot = find_slot(stored, hash);
  if (by_name_[slot].record != 0) diagnostics_.fatal_error(ERR_STRUCTURE_DEFINED, name);
  check_room(diagnostics_, records.size(), "records");
  by_name_[slot] = {hash, static_cast<std::uint32_t>(records.size() + 1)};
  RecordNode& record = records.emplace_back();
  record.entry.name = stored;
  current_members_.clear();
  header.record_count = static_cast<std::uint16_t>(records.size());
}

void Schema::new_field(const FieldDeclaration& declared) {
  check_room(diagnostics_, fields.size(), "fields");
  RecordNode& record = current();
  dbd::DbdField& field = fields.emplace_back();
  field.type = declared.type.bits;
  if (declared.key) {
    field.key_flags = dbd::FIELD_KEY;
    field.key_number = record.key_counter++;
  }
  field.dimension = checked_dimension(diagnostics_, declared);
  field.length = static_cast<std::uint16_t>(field.dimension * declared.type.element_size);
  field.name = dbd::make_name(declared.name);

  if (record.entry.field_total == 0) record.entry.first_field = header.field_count;
  header.field_count = static_cast<std::uint16_t>(fields.size());
  ++record.entry.field_total;
  if (std::size_t{record.entry.length} + field.length > dbd::MAX_COUNT)
    diagnostics_.report_error(ERR_RECORD_SIZE);
  record.entry.length = static_cast<std::uint16_t>(record.entry.length + field.length);
}

void Schema::new_connection(std::string_view member, std::string_view key_field) {
  RecordNode& record = current();
  if (dbd::name_text(record.entry.name) == member) {
    diagnostics_.report_error(ERR_SELF_CONNECTION);
    return;
  }
  if (connects_to(record, member)) {
    diagnostics_.report_error(ERR_CONNECTION_MADE, member);
    return;
  }
  check_room(diagnostics_, connections.size(), "connections");
  if (record.connection_count == 0) record.first_connection = connections.size();
  ++record.connection_count;
  connections.push_back({member, key_field, diagnostics_.line()});
}

// Whether the record's body already connects to `member`. A body's few connections are
// compared one by one; past a few dozen, a set of their names answers instead.
bool Schema::connects_to(const RecordNode& record, std::string_view member) {
  constexpr std::size_t kLinearUpTo = 32;
  if (record.connection_count <= kLinearUpTo) {
    for (std::size_t i = 0; i < record.connection_count; ++i)
      if (connections[record.first_connection + i].member_name == member) return true;
    return false;
  }
  if (current_members_.empty())
    for (std::size_t i = 0; i < record.connection_count; ++i)
      current_members_.emplace(connections[record.first_connection + i].member_name);
  return !current_members_.emplace(member).second;
}

// A name field as four big-endian 64-bit words: since names hold no zero byte and the field
// is zero-padded, comparing the words compares the names in unsigned byte order, a shorter
// name first where one is the start of the other.
static std::array<std::uint64_t, 4> sort_key(const dbd::Name& name) {
  std::array<std::uint64_t, 4> key;
  for (std::size_t word = 0; word < key.size(); ++word) {
    std::uint64_t bytes;
    std::memcpy(&bytes, name.data() + 8 * word, 8);
    key[word] = std::endian::native == std::endian::little ? __builtin_bswap64(bytes) : bytes;
  }
  return key;
}

// Sorted by the first word of the key alone, with the whole key only where two first words
// tie: names mostly differ in their first eight bytes, and a 16-byte element moves and
// compares faster than the whole 40-byte key.
const std::vector<std::uint32_t>& Schema::name_order() const {
  if (name_order_.size() == records.size()) return name_order_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
  sorted.reserve(records.size());
  for (std::uint32_t i = 0; i < records.size(); ++i)
    sorted.emplace_back(sort_key(records[i].entry.name)[0], i);
  std::sort(sorted.begin(), sorted.end(), [this](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return sort_key(records[a.second].entry.name) < sort_key(records[b.second].entry.name);
  });
  name_order_.clear();
  name_order_.reserve(sorted.size());
  for (const auto& [key, index] : sorted)
    name_order_.push_back(index);
  return name_order_;
}

long Schema::find_record(std::string_view name) const {
  if (by_name_.empty()) return -1;
  dbd::Name stored = dbd::make_name(name);
  const NameSlot& entry = by_name_[find_slot(stored, hash_name(stored))];
  return static_cast<long>(entry.record) - 1;
}

}  // namespace schemac
