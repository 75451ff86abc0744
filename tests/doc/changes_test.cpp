// The comparison behind the changes page: the definition a source compiles to, made from its
// analysis, is the one decoding the compiled file gives; the site lists breaking changes first
// and finds each record's changes, every record of a renumbered run included.
#include "ddltool/changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbd/definition.h"
#include "ddl/analysis.h"
#include "docsite/pages.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

void expect_same(const dbd::Definition& made, const dbd::Definition& decoded) {
  EXPECT_EQ(made.prefix, decoded.prefix);
  ASSERT_EQ(made.records.size(), decoded.records.size());
  for (std::size_t r = 0; r < made.records.size(); ++r) {
    SCOPED_TRACE(decoded.records[r].name);
    const dbd::Record &a = made.records[r], &b = decoded.records[r];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.first_field, b.first_field);
    EXPECT_EQ(a.owners, b.owners);
    EXPECT_EQ(a.members, b.members);
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (std::size_t f = 0; f < a.fields.size(); ++f) {
      SCOPED_TRACE(b.fields[f].name);
      EXPECT_EQ(a.fields[f].name, b.fields[f].name);
      EXPECT_EQ(a.fields[f].type, b.fields[f].type);
      EXPECT_EQ(a.fields[f].dimension, b.fields[f].dimension);
      EXPECT_EQ(a.fields[f].length, b.fields[f].length);
      EXPECT_EQ(a.fields[f].offset, b.fields[f].offset);
      EXPECT_EQ(a.fields[f].key, b.fields[f].key);
      EXPECT_EQ(a.fields[f].key_number, b.fields[f].key_number);
    }
  }
  ASSERT_EQ(made.connections.size(), decoded.connections.size());
  for (std::size_t k = 0; k < made.connections.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(made.connections[k].owner, decoded.connections[k].owner);
    EXPECT_EQ(made.connections[k].member, decoded.connections[k].member);
    EXPECT_EQ(made.connections[k].key_field, decoded.connections[k].key_field);
  }
}

TEST(CompiledDefinition, IsWhatTheCompiledFileDecodesTo) {
  const std::string root = std::string(SOURCE_ROOT) + "/";
  const std::vector<std::string> sources = {
      testing_support::kWorkedExample,
      testing_support::library_source(),
      testing_support::read_file(root + "tests/doc/sites/changes.ddl"),
      testing_support::read_file(root + "tests/doc/sites/crowd.ddl"),
      // A record without fields, keys numbered across a record, arrays of every width.
      "prefix z;\nstruct c { };\nstruct a { key int k1; char pad[3]; key unsigned long k2; "
      "double d[4]; connect b key bk; connect c; };\nstruct b { key short bk; connect c; };\n",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.substr(0, 60));
    const ddl::Analysis analysis = ddl::analyze(source);
    ASSERT_EQ(analysis.error_count, 0);
    dbd::DecodedDefinition decoded = dbd::decode_definition(testing_support::compile(source));
    ASSERT_TRUE(decoded.definition.has_value());
    expect_same(ddltool::compiled_definition(analysis), *decoded.definition);
  }
}

docsite::Change change(bool breaking, std::optional<std::uint32_t> record,
                       docsite::Change::Subject subject = docsite::Change::Subject::record,
                       std::uint32_t count = 1) {
  docsite::Change c;
  c.subject = subject;
  c.breaking = breaking;
  c.record_number = record;
  c.count = count;
  c.text = std::to_string(record.value_or(99)) + (breaking ? "b" : "c");
  return c;
}

// Breaking first, each group in the order given; each record's changes in that order; a
// renumbering belongs to every record of its run; a removed record's change (no number) and
// the prefix to none.
TEST(OrderChanges, BreakingFirstAndEachRecordFindsItsOwn) {
  using Subject = docsite::Change::Subject;
  docsite::Comparison comparison;
  comparison.changes = {
      change(false, 3),
      change(true, 1, Subject::field),
      change(true, std::nullopt, Subject::prefix),
      change(false, 1),
      change(true, 2, Subject::renumbering, 2),  // records 2 and 3
      change(true, std::nullopt),                // a removed record
  };
  docsite::order_changes(comparison, 5);
  std::vector<std::string> order;
  for (const docsite::Change& c : comparison.changes)
    order.push_back(c.text);
  EXPECT_EQ(order, (std::vector<std::string>{"1b", "99b", "2b", "99b", "3c", "1c"}));
  auto texts_of = [&](std::uint32_t record) {
    std::vector<std::string> texts;
    for (std::uint32_t i = comparison.record_start[record]; i < comparison.record_start[record + 1];
         ++i)
      texts.push_back(comparison.changes[comparison.record_changes[i]].text);
    return texts;
  };
  EXPECT_EQ(texts_of(0), std::vector<std::string>{});
  EXPECT_EQ(texts_of(1), (std::vector<std::string>{"1b", "1c"}));
  EXPECT_EQ(texts_of(2), (std::vector<std::string>{"2b"}));
  EXPECT_EQ(texts_of(3), (std::vector<std::string>{"2b", "3c"}));
  EXPECT_EQ(texts_of(4), std::vector<std::string>{});
}

}  // namespace
