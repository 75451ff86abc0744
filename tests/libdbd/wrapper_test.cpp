// The C++ layer: its ranges walk what the C functions give, in the same order; it works with
// the standard ranges; opening gives the definition or the diagnostic; a definition moves and
// closes once.
#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>
#include <string>
#include <vector>

#include "dbd.hpp"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

// The walk below copies iterators and steps them more than once, so the field range's iterator
// must model a forward iterator, not just an input iterator.
static_assert(
    std::forward_iterator<libdbd::IndexRange<libdbd::Field, libdbd::detail::FieldAt>::iterator>);
static_assert(
    std::ranges::forward_range<libdbd::IndexRange<libdbd::Record, libdbd::detail::RecordAt>>);
// A Definition can only be moved, so no two objects can hold and close the same handle.
static_assert(!std::is_copy_constructible_v<libdbd::Definition>);

// The schema as text, walked through the C++ ranges.
std::string walk(const libdbd::Definition& d) {
  // The first line is the prefix and the file version; for the worked example it reads "acct
  // 1.03".
  std::string out = std::string(d.prefix()) + " " + std::string(d.version()) + "\n";
  for (libdbd::Record r : d.records()) {
    out += std::string(r.name()) + " " + std::to_string(r.length()) + ":";
    for (libdbd::Field f : r.fields())
      out += " " + std::string(f.type_name()) + " " + std::string(f.name()) + "[" +
             std::to_string(f.dimension()) + "]@" + std::to_string(f.offset()) +
             (f.is_key() ? "#" + std::to_string(f.key_number()) : "");
    out += " keys";
    for (libdbd::Field k : r.keys())
      out += " " + std::string(k.name());
    out += " owners";
    for (libdbd::Connection c : r.owners())
      out += " " + std::string(c.owner().name());
    out += " members";
    for (libdbd::Connection c : r.members()) {
      out += " " + std::string(c.member().name());
      // key_field() is empty for an unkeyed connection and gives the key field otherwise, matching
      // the C walk's check of c.keyed.
      if (auto key = c.key_field()) out += "/" + std::string(key->name());
    }
    out += "\n";
  }
  return out;
}

// The same, through the C functions.
std::string walk_in_c(const dbd_definition* d) {
  // Takes exactly s.length bytes from s.data, without looking for a terminator.
  auto text = [](dbd_string s) { return std::string(s.data, s.length); };
  std::string out = text(dbd_prefix(d)) + " " + text(dbd_file_version(d)) + "\n";
  for (std::uint16_t n = 0; n < dbd_record_count(d); ++n) {
    dbd_record r = dbd_record_at(d, n);
    out += text(r.name) + " " + std::to_string(r.length) + ":";
    for (std::uint16_t i = 0; i < r.field_count; ++i) {
      dbd_field f = dbd_field_at(d, n, i);
      out += " " + text(f.type_name) + " " + text(f.name) + "[" + std::to_string(f.dimension) +
             "]@" + std::to_string(f.offset) + (f.is_key ? "#" + std::to_string(f.key_number) : "");
    }
    out += " keys";
    for (std::uint16_t i = 0; i < r.key_count; ++i)
      out += " " + text(dbd_key_at(d, n, i).name);
    out += " owners";
    for (std::uint16_t i = 0; i < r.owner_count; ++i)
      out += " " + text(dbd_record_at(d, dbd_owner_at(d, n, i).owner).name);
    out += " members";
    for (std::uint16_t i = 0; i < r.member_count; ++i) {
      dbd_connection c = dbd_member_at(d, n, i);
      out += " " + text(dbd_record_at(d, c.member).name);
      // key_field indexes the member record's fields, so the lookup uses c.member and not the
      // owning record n.
      if (c.keyed) out += "/" + text(dbd_field_at(d, c.member, c.key_field).name);
    }
    out += "\n";
  }
  return out;
}

TEST(Wrapper, RangesWalkWhatTheCFunctionsGive) {
  // Record a has two keys, x numbered 0 and y numbered 1, and a connection to b keyed by z. This
  // gives both sources a "#1" and a "/" in the text.
  const std::string two_keys =
      "prefix k; struct a { key int x; key char y[3]; connect b key z; };\n"
      "struct b { int z; };\n";
  for (const std::string& source : {testing_support::library_source(), two_keys}) {
    const std::string image = testing_support::compile(source);
    libdbd::Opened opened = libdbd::Definition::open_memory(image);
    ASSERT_TRUE(opened) << opened.diagnostic.text;
    const std::string text = walk(opened.definition);
    EXPECT_EQ(text, walk_in_c(opened.definition.handle()));
    // Without a keyed connection and a second key in each source, the branches that print "/" and
    // "#1" would not be compared against the C walk.
    EXPECT_NE(text.find("/"), std::string::npos) << "a keyed connection is walked";
    EXPECT_NE(text.find("#1"), std::string::npos) << "a second key is walked";
  }
  // The worked example, whole.
  const std::string image = testing_support::compile(testing_support::kWorkedExample);
  // The pointer-and-size overload with DBD_COPY; the other tests use the string overload. Lengths
  // trace from offsets: account is holder at 0 plus 20 bytes, then branch at 20, giving 22. Charge
  // has charge_no at 4 and is 8 bytes long.
  libdbd::Opened opened = libdbd::Definition::open_memory(image.data(), image.size(), DBD_COPY);
  EXPECT_EQ(walk(opened.definition),
            "acct 1.03\n"
            "account 22: char holder[20]@0#0 int branch[1]@20 keys holder owners members "
            "charge/charge_no bill\n"
            "bill 4: long total[1]@0 keys owners account members charge\n"
            "charge 8: long amount[1]@0 long charge_no[1]@4#0 keys charge_no owners account bill "
            "members\n");
}

TEST(Wrapper, WorksWithTheStandardRangesAndLookUps) {
  const std::string image = testing_support::compile(testing_support::library_source());
  libdbd::Opened opened = libdbd::Definition::open_memory(image);
  ASSERT_TRUE(opened.ok());
  const libdbd::Definition& d = opened.definition;
  std::vector<std::string_view> sorted;
  std::ranges::transform(d.records(), std::back_inserter(sorted),
                         [](libdbd::Record r) { return r.name(); });
  EXPECT_EQ(sorted.size(), 12u);
  // Records come out in name order, so a record's number is its place in this sorted list.
  EXPECT_TRUE(std::ranges::is_sorted(sorted));
  EXPECT_EQ(d.records().size(), 12u);
  EXPECT_FALSE(d.records().empty());
  EXPECT_EQ(d.records()[3].name(), sorted[3]);
  auto found = d.find_record(sorted[5]);
  ASSERT_TRUE(found.has_value());
  // The sixth name in sorted order belongs to record number 5.
  EXPECT_EQ(found->number(), 5);
  EXPECT_FALSE(d.find_record("no such record").has_value());
  const libdbd::Field first = found->fields()[0];
  auto field = found->find_field(first.name());
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(field->index(), 0);
  // c() exposes the underlying C struct; the first field of a record starts at offset 0.
  EXPECT_EQ(field->c().offset, 0);
  EXPECT_FALSE(found->find_field("no such field").has_value());
  std::size_t connections = 0;
  for (libdbd::Connection c : d.connections()) {
    EXPECT_EQ(c.number(), connections++);
    // The owner() wrapper and the raw C owner number must name the same record.
    EXPECT_EQ(c.owner().c().number, c.c().owner);
  }
  EXPECT_EQ(connections, dbd_connection_count(d.handle()));
  auto it = d.records().begin();
  // Post-increment returns the old position and advances the original, as a forward iterator
  // requires. before still points at record 0.
  auto before = it++;
  EXPECT_NE(before, it);
  EXPECT_EQ((*before).number(), 0);
}

TEST(Wrapper, OpeningGivesTheDefinitionOrTheDiagnostic) {
  testing_support::TempDir dir;
  std::string image = testing_support::compile(testing_support::kWorkedExample);
  dir.write("good.dbd", image);
  libdbd::Opened file = libdbd::Definition::open_file(dir.file("good.dbd").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file.definition.records().size(), 3u);
  libdbd::Opened missing = libdbd::Definition::open_file(dir.file("missing.dbd").c_str());
  EXPECT_FALSE(missing);
  // A missing file reports DBD_IO_ERROR and leaves the definition without a handle.
  EXPECT_EQ(missing.diagnostic.status, DBD_IO_ERROR);
  EXPECT_EQ(missing.definition.handle(), nullptr);
  // Changing the first banner byte makes the image fail the check named "banner".
  image[0] = '?';
  libdbd::Opened bad = libdbd::Definition::open_memory(image);
  EXPECT_FALSE(bad);
  EXPECT_STREQ(bad.diagnostic.rule, "banner");
  // A failed open still leaves a usable Definition whose record range is empty.
  EXPECT_EQ(bad.definition.records().size(), 0u);
}

TEST(Wrapper, ADefinitionMovesAndClosesOnce) {
  const std::string image = testing_support::compile(testing_support::kWorkedExample);
  libdbd::Opened opened = libdbd::Definition::open_memory(image);
  const dbd_definition* handle = opened.definition.handle();
  libdbd::Definition moved = std::move(opened.definition);
  EXPECT_EQ(moved.handle(), handle);
  EXPECT_EQ(opened.definition.handle(), nullptr);
  // Move-assigning onto a definition that already holds its own handle; afterwards it holds the
  // moved handle and the source holds none.
  libdbd::Definition other = libdbd::Definition::open_memory(image).definition;
  other = std::move(moved);
  EXPECT_EQ(other.handle(), handle);
  EXPECT_EQ(moved.handle(), nullptr);
  libdbd::Definition& same = other;
  other = std::move(same);
  EXPECT_EQ(other.handle(), handle);
  EXPECT_EQ(other.records().size(), 3u);
}

}  // namespace
