// The scanner against the plain one of tests/ddl/reference_scanner.h: the same tokens (kind,
// offset, length, flags) and the same end, on every source of the fuzz corpus and the
// examples, on their pieces, and on many generated texts built from the bytes and words where
// the two could part: blanks and control bytes, '*' and '/' around words, keywords and words
// one byte off them, words of 8, 10, 11, 31 and 32 bytes, and the end marker in the middle
// and near the end. Longer texts take the scanner's fast loop, which reads the source in
// blocks of 64 bytes and stops some bytes before the end marker: words and blank runs that
// cross a block's edge, words as long as a block and longer, the bytes its classification
// could mistake ('+' and '.' look like '*' and '/' to it, 0x1B like ';', 0x7F and the bytes
// from 0x80 are blanks), and runs of one-byte tokens that outgrow the room it reserves for
// tokens. Both ways of classifying a block are checked: the one `scan` uses here, and the
// byte-at-a-time one of machines without SSE2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ddl/scanner.h"
#include "tests/ddl/reference_scanner.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Scans `text` followed by the end marker with both scanners; returns "" when they agree, or
// where they first differ. The source is a block of exactly its size, so that the address
// sanitizer reports a read past the end marker.
std::string compare_scanners(const std::string& text) {
  const std::size_t size = text.size() + 1;
  const std::unique_ptr<char[]> block(new char[size]);
  std::copy(text.begin(), text.end(), block.get());
  block[text.size()] = ddl::END_MARKER;
  const std::string_view source(block.get(), size);
  std::vector<ddl::Lexeme> plain;
  const std::uint32_t plain_end = reference_scanner::scan(source, plain);
  for (const auto& [way, scan] :
       {std::pair{"scan", &ddl::scan}, std::pair{"scan_portable", &ddl::scan_portable}}) {
    ddl::TokenList fast;
    const std::uint32_t fast_end = scan(source, fast);
    const std::string name = way;
    if (fast_end != plain_end)
      return name + ": end " + std::to_string(fast_end) + " against " + std::to_string(plain_end);
    for (std::size_t i = 0; i < std::max(fast.size(), plain.size()); ++i) {
      if (i == fast.size() || i == plain.size())
        return name + ": token count differs at " + std::to_string(i);
      const ddl::Lexeme& a = fast[i];
      const ddl::Lexeme& b = plain[i];
      if (a.kind != b.kind || a.offset != b.offset || a.length != b.length || a.flags != b.flags)
        return name + ": token " + std::to_string(i) + ": kind " + std::to_string(a.kind) + " at " +
               std::to_string(a.offset) + "+" + std::to_string(a.length) + " against kind " +
               std::to_string(b.kind) + " at " + std::to_string(b.offset) + "+" +
               std::to_string(b.length);
    }
  }
  return "";
}

std::vector<std::filesystem::path> source_files() {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"fuzz/corpus/compiler", "examples"})
    for (const auto& entry :
         std::filesystem::directory_iterator(testing_support::kSourceRoot + "/" + folder))
      if (entry.path().extension() == ".ddl") files.push_back(entry.path());
  return files;
}

TEST(Scanner, AgreesWithThePlainScannerOnTheCorpusAndItsPieces) {
  const auto files = source_files();
  ASSERT_GE(files.size(), 10u);
  for (const auto& file : files) {
    const std::string text = testing_support::read_file(file.string());
    EXPECT_EQ(compare_scanners(text), "") << file;
    // Every start and every end, so that each token also stands at the end of a source.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      EXPECT_EQ(compare_scanners(text.substr(0, cut)), "") << file << " up to " << cut;
      EXPECT_EQ(compare_scanners(text.substr(cut)), "") << file << " from " << cut;
    }
  }
}

TEST(Scanner, AgreesWithThePlainScannerOnGeneratedTexts) {
  const std::string bytes = std::string(
                                "/*;{}[] \n\t\r\x01\x7f\x80\xff\x1a"
                                "az_9Z0") +
                            '\0';
  const std::string words[] = {"prefix",
                               "connect",
                               "key",
                               "struct",
                               "unsigned",
                               "char",
                               "int",
                               "short",
                               "long",
                               "float",
                               "double",
                               "doubles",
                               "doubl",
                               "Key",
                               "ke",
                               "inT",
                               "unsignee",
                               "lo",
                               "|ong",
                               "~",
                               "12345678",
                               "0123456789",
                               "01234567890",
                               "9x",
                               std::string(31, 'n'),
                               std::string(32, 'n'),
                               "/*",
                               "*/",
                               "**",
                               "a*",
                               "*a",
                               "/**/",
                               "\n    "};
  std::mt19937 random(22);
  for (int n = 0; n < 100000; ++n) {
    std::string text;
    const std::size_t length = random() % 64;
    while (text.size() < length) {
      if (random() % 3 == 0)
        text += words[random() % std::size(words)];
      else
        text += bytes[random() % bytes.size()];
    }
    ASSERT_EQ(compare_scanners(text), "") << '"' << text << '"';
  }
}

TEST(Scanner, AgreesWithThePlainScannerOnLongerGeneratedTexts) {
  const std::string pieces[] = {" ",
                                "\n    ",
                                "\n\n",
                                "   ",
                                std::string(7, ' '),
                                "\t \r\n \x7f\x80 ",
                                std::string(40, ' '),
                                "struct",
                                "unsigned",
                                "connect",
                                "key",
                                "double",
                                "doublex",
                                "tdcl_10",
                                "abcdefghi",
                                "abcdefghij",
                                "abcdefghijk",
                                "abcdefghijkl",
                                std::string(31, 'w'),
                                std::string(33, 'w'),
                                std::string(63, 'w'),
                                std::string(64, 'w'),
                                std::string(65, 'w'),
                                std::string(130, 'w'),
                                std::string(70, ' '),
                                "a+b",
                                "x.y",
                                "+",
                                "a=b",
                                "|~\\^",
                                "\x1b\x1d\x7f\xff",
                                "{x}[y];",
                                "42",
                                "12345678901",
                                "12x",
                                "{",
                                "}",
                                ";",
                                "[",
                                "]",
                                "{};[]{};[]{};",
                                "/* c */",
                                "/*/",
                                "*/",
                                "/",
                                "*",
                                "a*",
                                "ab*c",
                                "\x1a",
                                std::string(1, '\0')};
  std::mt19937 random(2222);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const std::size_t length = random() % 400;
    // Mostly the common pieces: the marker and the comment ends would cut most texts short.
    const std::size_t choices = random() % 4 == 0 ? std::size(pieces) : std::size(pieces) - 8;
    while (text.size() < length)
      text += pieces[random() % choices];
    ASSERT_EQ(compare_scanners(text), "") << '"' << text << '"';
  }
  // Sources of one-byte tokens only: more tokens than a quarter of their bytes.
  for (const std::string& unit : {std::string(";"), std::string("{}"), std::string("a;"),
                                  std::string("[ ]"), std::string("x{")})
    for (std::size_t count : {100u, 1000u, 20000u}) {
      std::string text;
      for (std::size_t i = 0; i < count; ++i)
        text += unit;
      ASSERT_EQ(compare_scanners(text), "") << unit << " x " << count;
    }
}

}  // namespace
