// Names and the prefix on a terminal: each control byte shows as '?', so that a crafted file
// cannot send escape sequences, carriage returns or bells to the screen. To a pipe or a file
// the report keeps every byte as stored.
#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/lister/dbd_image.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using lister_test::build_image;
using lister_test::Fld;
using lister_test::Rec;

// A record and a field whose names hold what a hostile file would send a terminal: a window
// title (ESC ] 0 ; ... BEL), a screen clear (ESC [ 2 J), a carriage return, DEL, and the
// 8-bit CSI; and a prefix with an escape of its own.
const std::string kRecordName = "a\x1b]0;pwned\x07z";
const std::string kFieldName =
    "f\x1b[2J\r\x7f\x9b"
    "1m\xa0\xff";
const std::string kPrefix =
    "p\x1b"
    "c";

std::string hostile_image() {
  Rec r;
  r.name = kRecordName;
  r.field_total = 1;
  r.length = 2;
  Fld f;
  f.type = 0x02;
  f.length = 2;
  f.dimension = 1;
  f.name = kFieldName;
  return build_image(kPrefix, {r}, {}, {}, {f});
}

std::string report(catview::NameBytes names) {
  io::Console console;
  catview::print_definition_report(hostile_image(), console, names);
  return console.text();
}

TEST(Terminal, EachControlByteShowsAsAQuestionMarkAndOnlyThere) {
  const std::string stored = report(catview::NameBytes::as_stored);
  const std::string safe = report(catview::NameBytes::terminal_safe);
  EXPECT_NE(stored.find(kRecordName), std::string::npos);
  EXPECT_NE(stored.find(kFieldName), std::string::npos);
  EXPECT_NE(safe.find("Database Prefix:   \"p?c\"\n"), std::string::npos) << safe;
  EXPECT_NE(safe.find("a?]0;pwned?z"), std::string::npos) << safe;
  // Printable bytes and those above the C1 controls stay; the columns keep their widths.
  EXPECT_NE(safe.find("f?[2J???1m\xa0\xff"), std::string::npos) << safe;
  EXPECT_EQ(safe.size(), stored.size());
  for (char c : safe)
    EXPECT_FALSE(c != '\n' &&
                 (static_cast<unsigned char>(c) < 0x20 ||
                  (static_cast<unsigned char>(c) >= 0x7f && static_cast<unsigned char>(c) < 0xa0)))
        << "control byte " << static_cast<int>(static_cast<unsigned char>(c));
}

TEST(Terminal, CatviewMakesNamesSafeOnATerminalAndKeepsThemThroughAPipe) {
  testing_support::TempDir dir;
  dir.write("hostile.dbd", hostile_image());
  const std::string on_terminal =
      testing_support::run_on_terminal(testing_support::kCatview, {dir.file("hostile.dbd")});
  EXPECT_EQ(on_terminal, report(catview::NameBytes::terminal_safe));
  auto piped = testing_support::run_program(testing_support::kCatview, {dir.file("hostile.dbd")});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.stdout_text, report(catview::NameBytes::as_stored));
}

}  // namespace
