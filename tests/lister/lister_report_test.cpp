// The report: the example library schema compiled by the built compiler and listed by the
// built lister, checked row by row against what the source says; and the prefix field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "dbd/dbd_format.h"
#include "dbd/field_types.h"
#include "lister/lister.h"
#include "tests/lister/dbd_image.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using lister_test::count_lines;
using lister_test::ExactBlock;

// Splits on '\n' with getline, so a final newline adds no empty element while blank lines inside
// the text stay as empty strings, which table() uses to find where a table ends; "a\n\nb\n" gives
// {"a", "", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// A row with its columns separated by single blanks, so that rows can be written down
// plainly; the exact widths are left to the end-to-end cases.
std::string squeeze(const std::string& line) {
  // Stream extraction skips any run of whitespace, so "3      opening_hours   unsigned short"
  // becomes "3 opening_hours unsigned short", and a line of blanks only becomes empty.
  std::istringstream in(line);
  std::string word, out;
  while (in >> word)
    out += (out.empty() ? "" : " ") + word;
  return out;
}

// The compiler and the lister run once for the whole suite, and every test reads the same results
// through the static pointers; the listing must come after the compile because it lists
// library.dbd in the directory where the compiler was just run on "library".
class LibraryListing : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; the objects live on the heap because the members are
  // static pointers that TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir;
    dir_->write("library.ddl",
                testing_support::read_file(testing_support::kSourceRoot + "/examples/library.ddl"));
    // The compile result is only stored here; its status is checked in
    // CompilesAndListsWithStatusZero, which shows the compiler's output if it failed, while the
    // listing still runs and its tests fail on their own.
    compile_ = new testing_support::ProgramResult(testing_support::run_program(
        testing_support::kSchemac, {"library"}, {.working_dir = dir_->path()}));
    list_ = new testing_support::ProgramResult(testing_support::run_program(
        testing_support::kCatview, {"library.dbd"}, {.working_dir = dir_->path()}));
    lines_ = new std::vector<std::string>(lines_of(list_->stdout_text));
  }
  // Deletes in the reverse order of creation, so the temporary directory goes last.
  static void TearDownTestSuite() {
    delete lines_;
    delete list_;
    delete compile_;
    delete dir_;
  }

  // The squeezed rows that follow the heading line starting with `heading`, up to the next
  // blank line.
  static std::vector<std::string> table(const std::string& heading) {
    // rfind(heading, 0) is a prefix test; if no line starts with the heading, i reaches the end, i
    // += 2 leaves it past the end, and an empty vector is returned for the test to report rather
    // than an out-of-range read.
    std::vector<std::string> rows;
    std::size_t i = 0;
    while (i < lines_->size() && (*lines_)[i].rfind(heading, 0) != 0)
      ++i;
    // Skips the heading line and the one line after it, then takes rows until the first blank
    // line.
    for (i += 2; i < lines_->size() && !(*lines_)[i].empty(); ++i)
      rows.push_back(squeeze((*lines_)[i]));
    return rows;
  }

  // Shared by all tests of the fixture; null until SetUpTestSuite fills them.
  static testing_support::TempDir* dir_;
  static testing_support::ProgramResult* compile_;
  static testing_support::ProgramResult* list_;
  static std::vector<std::string>* lines_;
};

testing_support::TempDir* LibraryListing::dir_ = nullptr;
testing_support::ProgramResult* LibraryListing::compile_ = nullptr;
testing_support::ProgramResult* LibraryListing::list_ = nullptr;
std::vector<std::string>* LibraryListing::lines_ = nullptr;

TEST_F(LibraryListing, CompilesAndListsWithStatusZero) {
  // ASSERT ends the test here, so a failed compile is reported with its own output instead of as a
  // series of listing mismatches.
  ASSERT_EQ(compile_->status, 0) << compile_->stdout_text;
  EXPECT_EQ(list_->signal, 0);
  EXPECT_EQ(list_->status, 0);
  // 12 records, 12 connections (each an owner and a member entry), 34 fields.
  EXPECT_EQ(lines_->size(), 20u + 12u + 12u + 12u + 34u);
}

TEST_F(LibraryListing, HeadShowsPrefixAndCounts) {
  ASSERT_GE(lines_->size(), 8u);
  // The head is the title, a blank line, the quoted prefix, the four totals and a blank line,
  // eight lines in all.
  EXPECT_EQ(std::vector<std::string>(lines_->begin(), lines_->begin() + 8),
            (std::vector<std::string>{"Database Definition Display Utility", "",
                                      "Database Prefix:   \"lib\"", "Total Records:     12",
                                      "Total Owners:      12", "Total Members:     12",
                                      "Total Fields:      34", ""}));
}

// Records by name in byte order (Audit first); fields numbered in declaration order:
// branch 0-3, staff 4-6, title 7-10, author 11-12, authorship 13, copy 14-17, member
// 18-21, loan 22-25, hold 26-27, fine 28-30, Audit 31-33; reading_list has none.
TEST_F(LibraryListing, RecordRowsFollowTheSource) {
  // Number, name, length, owners (total, first), members (total, first), fields (total, first).
  EXPECT_EQ(table("Number Record Name"), (std::vector<std::string>{
                                             "0 Audit 209 0 0 0 0 3 31",
                                             "1 author 64 0 0 1 0 2 11",
                                             "2 authorship 1 2 0 0 0 1 13",
                                             "3 branch 136 0 0 2 1 4 0",
                                             "4 copy 30 2 1 2 3 4 14",
                                             "5 fine 12 2 5 0 0 3 28",
                                             "6 hold 6 2 4 0 0 2 26",
                                             "7 loan 14 2 3 1 5 4 22",
                                             "8 member 132 0 0 3 6 4 18",
                                             "9 reading_list 0 0 0 1 9 0 0",
                                             "10 staff 43 1 2 0 0 3 4",
                                             "11 title 139 1 9 2 10 4 7",
                                         }));
}

// Connections in owner record order, then declaration order: author>authorship,
// branch>copy, branch>staff, copy>loan, copy>hold, loan>fine, member>loan, member>hold,
// member>fine, reading_list>title, title>copy, title>authorship.
TEST_F(LibraryListing, OwnerRowsNameTheOwnerAndLinkAlongTheMembersChain) {
  // The last column is the next owner row with the same member record, 65535 ending the chain: row
  // 1 branch>copy points to row 10 title>copy, and row 0 author>authorship to row 11
  // title>authorship.
  EXPECT_EQ(table("Number Owner Name"), (std::vector<std::string>{
                                            "0 author 1 11",
                                            "1 branch 3 10",
                                            "2 branch 3 65535",
                                            "3 copy 4 6",
                                            "4 copy 4 7",
                                            "5 loan 7 8",
                                            "6 member 8 65535",
                                            "7 member 8 65535",
                                            "8 member 8 65535",
                                            "9 reading_list 9 65535",
                                            "10 title 11 65535",
                                            "11 title 11 65535",
                                        }));
}

TEST_F(LibraryListing, MemberRowsNameTheMemberAndItsKeyField) {
  // Member rows are numbered like the owner rows they pair with: row 2 staff belongs to owner row
  // 2 branch>staff and row 9 title to owner row 9 reading_list>title.
  EXPECT_EQ(table("Number Member Name"), (std::vector<std::string>{
                                             "0 authorship 2 65535 No 0",
                                             "1 copy 4 2 Yes 0",
                                             "2 staff 10 65535 Yes 0",
                                             "3 loan 7 4 Yes 0",
                                             "4 hold 6 65535 No 0",
                                             "5 fine 5 65535 No 0",
                                             "6 loan 7 7 Yes 1",
                                             "7 hold 6 8 Yes 0",
                                             "8 fine 5 65535 No 0",
                                             "9 title 11 65535 No 0",
                                             "10 copy 4 11 No 0",
                                             "11 authorship 2 65535 No 0",
                                         }));
}

TEST_F(LibraryListing, FieldRowsShowTypesLengthsAndKeys) {
  // Columns are number, name, type keywords (one or two words), length in bytes, dimension, key
  // flag and key number; opening_hours is 7 unsigned shorts of 2 bytes, hence length 14 and
  // dimension 7.
  EXPECT_EQ(table("Number Field Name"), (std::vector<std::string>{
                                            "0 branch_no int 2 1 Yes 0",
                                            "1 name char 40 40 No 0",
                                            "2 address char 80 80 No 0",
                                            "3 opening_hours unsigned short 14 7 No 0",
                                            "4 staff_no unsigned 2 1 Yes 0",
                                            "5 name char 40 40 No 0",
                                            "6 grade unsigned char 1 1 No 0",
                                            "7 isbn char 13 13 Yes 0",
                                            "8 heading char 120 120 No 0",
                                            "9 year short 2 1 No 0",
                                            "10 list_price float 4 1 No 0",
                                            "11 author_id long 4 1 Yes 0",
                                            "12 name char 60 60 No 0",
                                            "13 position unsigned char 1 1 No 0",
                                            "14 shelf_mark char 16 16 Yes 0",
                                            "15 barcode unsigned long 4 1 Yes 1",
                                            "16 purchase_price double 8 1 No 0",
                                            "17 condition unsigned int 2 1 No 0",
                                            "18 card_no unsigned long 4 1 Yes 0",
                                            "19 name char 60 60 No 0",
                                            "20 email char 64 64 No 0",
                                            "21 joined long 4 1 No 0",
                                            "22 loaned_on long 4 1 No 0",
                                            "23 due_on long 4 1 No 0",
                                            "24 returned_on long 4 1 No 0",
                                            "25 renewals unsigned short 2 1 No 0",
                                            "26 placed_on long 4 1 No 0",
                                            "27 queue_position unsigned short 2 1 No 0",
                                            "28 fine_no unsigned int 2 1 Yes 0",
                                            "29 amount double 8 1 No 0",
                                            "30 paid unsigned 2 1 No 0",
                                            "31 stamp long 8 2 No 0",
                                            "32 action unsigned char 1 1 No 0",
                                            "33 detail char 200 200 No 0",
                                        }));
  // "unsigned short" is one character wider than the type column and pushes its row; a
  // type of "unsigned" alone keeps its trailing blank inside the column.
  const auto& lines = *lines_;
  // std::find compares whole lines, so these two rows check the exact column widths that squeeze()
  // throws away.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "3      opening_hours                   unsigned short     14     7 No    0"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "4      staff_no                        unsigned           2     1 Yes   0"),
            lines.end());
}

TEST(ListerReport, PrefixShowsAtMostFiveCharacters) {
  struct Case {
    std::string prefix;  // the six bytes of the field, as far as given
    const char* shown;
  };
  // "abcdef" has six non-NUL bytes yet only five are shown, while "ab\0de" stops at its first NUL.
  const Case cases[] = {
      {"store", "store"},
      {std::string("abcdef", 6), "abcde"},  // no NUL in the field at all
      {std::string("ab\0de", 5), "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // No records, connections or fields, so only the prefix differs between cases.
    const std::string image = lister_test::build_image(c.prefix, {}, {}, {}, {});
    ExactBlock block(image);
    // print_definition_report is called directly, without the lister's own damage check, so the
    // image must first be shown to pass it.
    ASSERT_FALSE(catview::find_listing_damage(block.view()).has_value()) << c.shown;
    io::Console console;
    catview::print_definition_report(block.view(), console);
    // at(2) throws when the report has fewer than three lines, failing the test instead of reading
    // past the vector.
    EXPECT_EQ(lines_of(console.text()).at(2),
              "Database Prefix:   \"" + std::string(c.shown) + "\"");
    // With every table empty the report is its 20 fixed lines, the same base the other line counts
    // add their rows to.
    EXPECT_EQ(count_lines(console.text()), 20u);
  }
}

// The rows are written column by column without printf; each must be what printf makes of
// the row's format, for numbers of every width from one digit to five, signed key numbers and
// names shorter and longer than their column.
TEST(ListerReport, RowsAreWhatTheirPrintfFormatsMake) {
  // One number on each side of every digit-count boundary, up to 65535, the largest 16-bit value.
  const std::uint16_t numbers[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535};
  // Read as int16 these become 0, 7, 10, 100, -32768, -1 and -100, so the key column sees
  // negatives wider than its three places.
  const std::uint16_t key_numbers[] = {0, 7, 10, 100, 0x8000, 0xFFFF, 0xFF9C};  // as int16
  // 24 characters fill the record-name column exactly, 25 overrun it by one, and MAX_NAME_LENGTH
  // is the longest name a field can hold.
  const std::string names[] = {"a", std::string(24, 'n'), std::string(25, 'm'),
                               std::string(dbd::MAX_NAME_LENGTH, 'w')};
  // Every field uses the first type, so the expected type column is that type's keywords.
  const dbd::FieldType& type = dbd::FIELD_TYPES[0];
  std::vector<lister_test::Rec> records;
  std::vector<lister_test::Fld> fields;
  // Ten rows; each pairs numbers[i] with numbers[9 - i], so small and large values sit side by
  // side, and names and key numbers cycle with i modulo their counts.
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    std::uint16_t n = numbers[i];
    std::uint16_t m = numbers[std::size(numbers) - 1 - i];
    records.push_back({names[i % std::size(names)], n, m, n, m, n, m, n});
    fields.push_back({type.bits, n, m, names[i % std::size(names)],
                      key_numbers[i % std::size(key_numbers)],
                      static_cast<std::uint8_t>(i % 2)});  // odd rows keyed
  }
  const std::string image = lister_test::build_image("p", records, {}, {}, fields);
  ExactBlock block(image);
  io::Console console;
  catview::print_definition_report(block.view(), console);
  const std::string& report = console.text();

  char row[256];
  for (std::size_t i = 0; i < records.size(); ++i) {
    const lister_test::Rec& r = records[i];
    // Each expected row is searched with a leading "\n" and ends in its own newline, so the whole
    // row must appear as a full line; precision .1 still prints zero as "0".
    std::snprintf(row, sizeof row, "%-5.1u  %-24s  %5.1u %5.1u %5.1u %5.1u %5.1u %5.1u %5.1u\n",
                  static_cast<unsigned>(i), r.name.c_str(), unsigned{r.length},
                  unsigned{r.owner_total}, unsigned{r.first_owner}, unsigned{r.member_total},
                  unsigned{r.first_member}, unsigned{r.field_total}, unsigned{r.first_field});
    EXPECT_NE(report.find("\n" + std::string(row)), std::string::npos) << row;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const lister_test::Fld& f = fields[i];
    // The key number goes through int16 before %d, so 0xFF9C is expected as "-100" and 0x8000 as
    // "-32768", which overruns the width of 3.
    std::snprintf(row, sizeof row, "%-5.1u  %-31s %-13s  %5.1u %5.1u %-3s %3.1d\n",
                  static_cast<unsigned>(i), f.name.c_str(), std::string(type.keywords).c_str(),
                  unsigned{f.length}, unsigned{f.dimension}, f.key_flags ? "Yes" : "No",
                  int{static_cast<std::int16_t>(f.key_number)});
    EXPECT_NE(report.find("\n" + std::string(row)), std::string::npos) << row;
  }
}

}  // namespace
