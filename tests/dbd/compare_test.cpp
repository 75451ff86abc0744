// Comparing two definitions: each change as a value (what it is about, its verdict, whether
// it breaks readers of older files, and the record numbers it concerns), on one small schema
// changed one way per row.
#include "dbd/compare.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/compile.h"

namespace {

using Kind = dbd::Subject::Kind;
using dbd::Verdict;

// A source that fails to decode is reported through EXPECT_TRUE, and an empty Definition is
// returned so the remaining rows still run.
dbd::Definition definition_of(const std::string& source) {
  dbd::DecodedDefinition decoded = dbd::decode_definition(testing_support::compile(source));
  EXPECT_TRUE(decoded.definition.has_value()) << source;
  return decoded.definition ? std::move(*decoded.definition) : dbd::Definition{};
}

// Records by number: customer 0, order 1, product 2.
struct Parts {
  std::string prefix = "shop";
  std::string customer =
      "key long id; char name[30]; int age; connect order key placed; "
      "connect product;";
  std::string order = "long placed; double total; unsigned short items;";
  std::string product = "key char code[8]; float price;";
  std::string extra;
  std::string customer_name = "customer", product_name = "product";
};

// The order record's name is fixed; customer and product may be renamed, and product left out when
// its name is empty.
std::string source(const Parts& p) {
  std::string text = "prefix " + p.prefix + ";\nstruct " + p.customer_name + " { " + p.customer +
                     " };\nstruct order { " + p.order + " };\n";
  if (!p.product_name.empty()) text += "struct " + p.product_name + " { " + p.product + " };\n";
  return text + p.extra;
}

// Takes a plain function pointer, so only captureless lambdas fit, which the rows use.
Parts with(void (*change)(Parts&)) {
  Parts p;
  change(p);
  return p;
}

// The values a change is known by, without its texts (which DBDTOOL diff's tests hold).
struct Seen {
  Kind kind;
  std::string record, item;
  Verdict verdict;
  bool breaking;
  std::optional<std::size_t> old_number, new_number;
  std::size_t count = 1;
  bool operator==(const Seen&) const = default;
};

// Googletest uses this to print Seen values in failure messages; enumerations appear as integers
// and an absent record number as "-".
void PrintTo(const Seen& s, std::ostream* os) {
  auto number = [](std::optional<std::size_t> n) { return n ? std::to_string(*n) : "-"; };
  *os << "{kind " << static_cast<int>(s.kind) << ", " << s.record << ", " << s.item << ", verdict "
      << static_cast<int>(s.verdict) << ", " << (s.breaking ? "breaking" : "compatible") << ", "
      << number(s.old_number) << " -> " << number(s.new_number) << " x" << s.count << "}";
}

std::vector<Seen> seen(const std::vector<dbd::Change>& changes) {
  std::vector<Seen> out;
  for (const dbd::Change& c : changes)
    out.push_back({c.subject.kind, c.subject.record, c.subject.item, c.verdict, c.breaking,
                   c.old_number, c.new_number, c.count});
  return out;
}

// Shorthand for an absent record number in the rows, as for added records (no old number) or
// removed ones (no new number).
constexpr std::nullopt_t none = std::nullopt;

// Records are numbered by name; "dealer" sorts between customer and order, so order and product
// move from 1 and 2 to 2 and 3, a run of 2 from 1 to 2, while "zone" sorts last and takes 3
// without moving anything; renaming customer to "zcustomer" moves order and product from 1 and 2
// to 0 and 1, and zcustomer from 0 to 2.
TEST(Compare, EachChangeHasItsSubjectVerdictAndRecordNumbers) {
  struct Row {
    const char* what;
    Parts after;
    std::vector<Seen> changes;
  };
  const std::vector<Row> rows = {
      {"nothing", Parts{}, {}},
      {"prefix",
       with([](Parts& p) { p.prefix = "store"; }),
       {{Kind::prefix, "", "", Verdict::prefix, true, none, none}}},
      {"record added after every other",
       with([](Parts& p) { p.extra = "struct zone { int z; };\n"; }),
       {{Kind::record, "zone", "", Verdict::added, false, none, 3}}},
      {"record added before others: they move as one run",
       with([](Parts& p) { p.extra = "struct dealer { int z; };\n"; }),
       {{Kind::renumbering, "", "", Verdict::moved, true, 1, 2, 2},
        {Kind::record, "dealer", "", Verdict::added, true, none, 1}}},
      {"record removed, and its owner's connection to it",
       with([](Parts& p) {
         // Customer's body drops its connect product along with the record, so the removal yields
         // two changes: customer's connection, numbered 0 before and after, and the record itself,
         // 2 before and none after.
         p.product_name.clear();
         p.customer = "key long id; char name[30]; int age; connect order key placed;";
       }),
       {{Kind::connection, "customer", "product", Verdict::removed, true, 0, 0},
        {Kind::record, "product", "", Verdict::removed, true, 2, none}}},
      {"record renamed in its place",
       with([](Parts& p) {
         // "widget" still sorts after order, so the record keeps number 2 and nothing else is
         // renumbered.
         p.product_name = "widget";
         p.customer =
             "key long id; char name[30]; int age; connect order key placed; "
             "connect widget;";
       }),
       {{Kind::record, "widget", "", Verdict::renamed, false, 2, 2}}},
      {"record renamed to another place: it and the records it passes are renumbered",
       with([](Parts& p) { p.customer_name = "zcustomer"; }),
       {{Kind::renumbering, "", "", Verdict::moved, true, 1, 0, 2},
        {Kind::record, "zcustomer", "", Verdict::renamed, true, 0, 2}}},
      {"field renamed in its place",
       with([](Parts& p) {
         p.customer =
             "key long id; char name[30]; int years; connect order key placed; "
             "connect product;";
       }),
       {{Kind::field, "customer", "age", Verdict::renamed, false, 0, 0}}},
      {"field resized",
       with([](Parts& p) { p.product = "key char code[8]; double price;"; }),
       {{Kind::field, "product", "price", Verdict::resized, true, 2, 2}}},
      {"field retyped within its bytes, read the same way",
       with([](Parts& p) { p.order = "long placed; double total; unsigned int items;"; }),
       {{Kind::field, "order", "items", Verdict::retyped, false, 1, 1}}},
      {"field retyped within its bytes, read another way",
       with([](Parts& p) { p.product = "key char code[8]; long price;"; }),
       {{Kind::field, "product", "price", Verdict::retyped, true, 2, 2}}},
      {"field added and removed",
       with([](Parts& p) { p.product = "key char code[8]; double cost;"; }),
       {{Kind::field, "product", "price", Verdict::removed, true, 2, 2},
        {Kind::field, "product", "cost", Verdict::added, true, 2, 2}}},
      {"field becomes a key",
       with([](Parts& p) { p.product = "key char code[8]; key float price;"; }),
       {{Kind::field, "product", "price", Verdict::rekeyed, true, 2, 2}}},
      {"fields in another order",
       with([](Parts& p) { p.order = "double total; long placed; unsigned short items;"; }),
       {{Kind::record, "order", "", Verdict::moved, true, 1, 1}}},
      {"connections in another order",
       with([](Parts& p) {
         p.customer =
             "key long id; char name[30]; int age; connect product; connect order key "
             "placed;";
       }),
       {{Kind::record, "customer", "", Verdict::reconnected, true, 0, 0}}},
      {"connection's key field changes",
       with([](Parts& p) {
         p.customer = "key long id; char name[30]; int age; connect order; connect product;";
       }),
       {{Kind::connection, "customer", "order", Verdict::rekeyed, true, 0, 0}}},
      {"connection added",
       with([](Parts& p) { p.product = "key char code[8]; float price; connect order;"; }),
       {{Kind::connection, "product", "order", Verdict::added, true, 2, 2}}},
  };
  // The before definition is built once; each row's after definition is compared against it, and
  // SCOPED_TRACE names the row in any failure.
  const dbd::Definition before = definition_of(source(Parts{}));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(seen(dbd::compare(before, definition_of(source(row.after)))), row.changes);
  }
}

// The sentence DBDTOOL prints and the site shows: a field's or a connection's words, then what
// changed.
TEST(Compare, ItemWordsNameTheFieldOrConnection) {
  // Replacing price with cost gives a removal and an addition, and dropping the key from
  // customer's connection to order gives a rekeying; the connection's change comes first.
  Parts renamed;
  renamed.product = "key char code[8]; double cost;";
  renamed.customer = "key long id; char name[30]; int age; connect order; connect product;";
  const std::vector<dbd::Change> changes =
      dbd::compare(definition_of(source(Parts{})), definition_of(source(renamed)));
  std::vector<std::string> sentences;
  for (const dbd::Change& c : changes)
    sentences.push_back(dbd::item_words(c.subject) + c.what);
  EXPECT_EQ(sentences, (std::vector<std::string>{"connection to order: key placed -> (none)",
                                                 "field price removed", "field cost added"}));
}

// Backslashes are doubled, carriage return and newline shown as \r and \n, and other unprintable
// bytes as \x with two lowercase hex digits; type_name gives "?" for a type byte it cannot name.
TEST(Compare, PrintableEscapesWhatALineCannotShow) {
  EXPECT_EQ(dbd::printable("plain name"), "plain name");
  EXPECT_EQ(dbd::printable(std::string("a\\b\r\n\x01\xff", 7)), "a\\\\b\\r\\n\\x01\\xff");
  EXPECT_EQ(dbd::type_name(0x81), "unsigned char");
  EXPECT_EQ(dbd::type_name(0x03), "?");
}

}  // namespace
