// Checks that the bytes of a definition file keep every rule a compiled file keeps: the
// length its counts give, a well-formed banner and prefix, names, record order, owner and
// member chains, the pairing of owner and member entries, dimensions and lengths, key
// numbering and key field ranges. Each finding names the rule, the byte offset and what is
// wrong. Nothing is ever read outside the given bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbd {

// The rules a definition file keeps, each printed under its name in RULES.
enum class Rule : std::uint8_t {
  length,                // the file is as long as its counts give
  counts,                // as many owner entries as member entries
  banner,                // title and version, a printable notice, the end bytes, zero padding
  prefix,                // 1 to 5 prefix bytes, zero padded
  reserved,              // reserved bytes are zero
  name,                  // names end within their field, hold name bytes and are zero padded
  record_number,         // owner and member entries name records that exist
  record_order,          // records sort by name
  first_entry,           // a record without owners, members or fields points at entry 0
  totals,                // the records' totals add up to the header's counts
  field_range,           // each record's fields lie in the section and belong to it alone
  record_length,         // a record is as long as its fields together
  type,                  // field type bytes are types of the table
  dimension,             // a field holds at least one element
  field_length,          // a field is as long as its elements together
  key_flags,             // fields carry no unknown flag bits
  key_number,            // key fields are numbered 0, 1, 2, ... within their record
  owner_chain,           // owner chains ascend, hold owner_total entries and end
  member_chain,          // member chains are adjacent runs that end
  pairing,               // owner entry k and member entry k describe one connection
  self_connection,       // no record is connected to itself
  duplicate_connection,  // no connection is made twice
  member_flags,          // member entries carry no unknown flag bits
  key_field,             // a keyed connection names a field of its member record
};

struct RuleName {
  Rule rule;
  std::string_view name;
};
inline constexpr RuleName RULES[] = {
    {Rule::length, "length"},
    {Rule::counts, "counts"},
    {Rule::banner, "banner"},
    {Rule::prefix, "prefix"},
    {Rule::reserved, "reserved"},
    {Rule::name, "name"},
    {Rule::record_number, "record-number"},
    {Rule::record_order, "record-order"},
    {Rule::first_entry, "first-entry"},
    {Rule::totals, "totals"},
    {Rule::field_range, "field-range"},
    {Rule::record_length, "record-length"},
    {Rule::type, "type"},
    {Rule::dimension, "dimension"},
    {Rule::field_length, "field-length"},
    {Rule::key_flags, "key-flags"},
    {Rule::key_number, "key-number"},
    {Rule::owner_chain, "owner-chain"},
    {Rule::member_chain, "member-chain"},
    {Rule::pairing, "pairing"},
    {Rule::self_connection, "self-connection"},
    {Rule::duplicate_connection, "duplicate-connection"},
    {Rule::member_flags, "member-flags"},
    {Rule::key_field, "key-field"},
};

// Row n of RULES is rule n, and every rule has its row.
constexpr bool rules_in_order() {
  for (std::size_t n = 0; n < std::size(RULES); ++n)
    if (static_cast<std::size_t>(RULES[n].rule) != n) return false;
  return static_cast<std::size_t>(Rule::key_field) + 1 == std::size(RULES);
}
static_assert(rules_in_order());

constexpr std::string_view rule_name(Rule rule) {
  return RULES[static_cast<std::size_t>(rule)].name;
}

struct Violation {
  std::size_t offset = 0;  // the first byte of the entry or field at fault
  Rule rule = Rule::length;
  std::string detail;  // what is wrong, in words

  // "offset N: rule: detail", as DBDTOOL prints it.
  std::string text() const;
};

// The checks a reader needs before it may walk the file at all: the header is there, every
// section the counts demand is there, record numbers are below the record count, and names
// end within their fields. The first failure, or nothing.
[[nodiscard]] std::optional<Violation> check_readable(std::string_view image);

// Every rule. The findings come in the order of their offsets; checking stops after `limit`
// of them.
[[nodiscard]] std::vector<Violation> check_definition(std::string_view image,
                                                      std::size_t limit = 100);

// The lean form of the same check, for a reader that only opens sound files: it stops at the
// first finding and allocates nothing, working in scratch room the caller gives. Both forms
// run the same checks in the same order, so they accept the same files, and the finding this
// one keeps is the one check_definition(image, 1) returns.
struct FirstFinding {
  static constexpr std::size_t DETAIL_CAPACITY = 160;
  std::size_t offset = 0;
  Rule rule = Rule::length;
  std::size_t detail_length = 0;
  char detail[DETAIL_CAPACITY] = {};

  std::string_view detail_text() const { return {detail, detail_length}; }
};

// The scratch room, in bytes, the lean check of an image with these header counts takes: at
// most a few bytes per entry, so it is bounded by the 16-bit counts. The room needs the
// alignment of a 16-bit integer.
struct Layout;
std::size_t check_scratch_size(const Layout& layout);
inline constexpr std::size_t CHECK_SCRATCH_ALIGNMENT = alignof(std::uint16_t);

// Whether the image keeps every rule; when it does not, `first` holds the first finding.
// `scratch` holds at least check_scratch_size(Layout::of(the image's header)) bytes, or any
// number for an image shorter than a header.
[[nodiscard]] bool check_lean(std::string_view image, void* scratch, FirstFinding& first);

}  // namespace dbd
