// Damaged definition files: every truncation of a compiled file, and every single-bit flip of
// its header and of the first entry of each section, goes through the lister (in process, the
// bytes served from memory) and through the checker. The lister either lists the file or
// refuses it with one "Fatal Error : " line and status 1, exactly when the checker finds it
// unreadable; the checker notices every flip except those that leave a file the compiler
// could have written (a changed name character, the unsigned bit of a type of the same size,
// a key flag). Neither reads outside the bytes: images are handed over in buffers of their
// exact size, which the sanitizer build watches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "fuzz/memory_fs.h"
#include "lister/lister.h"
#include "tests/support/compile.h"

namespace {

struct Listing {
  int status = -1;
  std::string output;
};

Listing list(const std::string& bytes) {
  fuzzing::MemoryFileSystem fs;
  fs.files["damaged.dbd"] = bytes;
  io::Console console;
  Listing result;
  result.status = catview::run_catview({"damaged.dbd"}, console, fs);
  result.output = console.text();
  return result;
}

// The checker's findings on an exact-size heap copy of the bytes.
std::vector<dbd::Violation> check(const std::string& bytes) {
  std::vector<char> exact(bytes.begin(), bytes.end());
  return dbd::check_definition(std::string_view(exact.data(), exact.size()));
}
bool readable(const std::string& bytes) {
  std::vector<char> exact(bytes.begin(), bytes.end());
  return !dbd::check_readable(std::string_view(exact.data(), exact.size())).has_value();
}

bool is_single_fatal_line(const std::string& output) {
  return output.rfind("Fatal Error : [damaged.dbd] ", 0) == 0 &&
         output.find('\n') == output.size() - 1;
}

// The lister lists what is readable and refuses the rest with one fatal line.
void expect_listed_or_refused(const std::string& bytes, const std::string& what) {
  Listing l = list(bytes);
  if (readable(bytes)) {
    EXPECT_EQ(l.status, 0) << what << "\n" << l.output;
    EXPECT_EQ(l.output.rfind("Database Definition Display Utility\n\n", 0), 0u) << what;
  } else {
    EXPECT_EQ(l.status, 1) << what;
    EXPECT_TRUE(is_single_fatal_line(l.output)) << what << "\n" << l.output;
  }
}

struct Golden {
  const char* name;
  std::string image;
};

std::vector<Golden> golden_files() {
  return {{"worked example", testing_support::compile(testing_support::kWorkedExample)},
          {"library example", testing_support::compile(testing_support::library_source())}};
}

TEST(DamagedFiles, EveryTruncationIsRefusedByTheListerAndTheChecker) {
  for (const Golden& g : golden_files()) {
    ASSERT_GT(g.image.size(), dbd::HEADER_SIZE) << g.name;
    ASSERT_EQ(list(g.image).status, 0) << g.name;
    for (std::size_t size = 0; size < g.image.size(); ++size) {
      std::string cut = g.image.substr(0, size);
      std::string what = std::string(g.name) + " cut to " + std::to_string(size) + " bytes";
      Listing l = list(cut);
      EXPECT_EQ(l.status, 1) << what;
      EXPECT_TRUE(is_single_fatal_line(l.output)) << what << "\n" << l.output;
      auto found = check(cut);
      ASSERT_EQ(found.size(), 1u) << what;
      EXPECT_EQ(dbd::rule_name(found[0].rule), "length") << what;
      EXPECT_EQ(found[0].offset, size) << what;
    }
  }
}

// Bytes whose change can leave a file the compiler could have written: the notice line, the
// characters of the prefix and of names (with the NUL after them), the unsigned bit where it
// keeps the element size, and the key flags of fields and connections.
bool may_go_unnoticed(const std::string& before, std::size_t at, int bit) {
  auto text_span = [&](std::size_t start, std::size_t width) {
    std::size_t length = 0;
    while (length < width && before[start + length] != 0)
      ++length;
    return at >= start && at <= start + length;
  };
  if (at >= 27 && at < 27 + dbd::BANNER_NOTICE.size()) return true;
  if (text_span(dbd::header_at::prefix, dbd::PREFIX_SIZE)) return true;
  const dbd::Layout layout =
      dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(before.data())));
  if (layout.record_count > 0 &&
      text_span(layout.record_entry(0) + dbd::record_at::name, dbd::NAME_SIZE))
    return true;
  if (layout.member_count > 0) {
    std::size_t member = layout.member_entry(0);
    if (at == member + dbd::member_at::flags && bit == 0) return true;
    // A keyed connection may be keyed on any field of its member record.
    std::string after = before;
    after[at] = static_cast<char>(after[at] ^ (1 << bit));
    auto bytes = reinterpret_cast<const std::uint8_t*>(after.data());
    dbd::DbdMember m = dbd::decode_member(bytes + member);
    if (at >= member + dbd::member_at::key_field && at < member + dbd::member_at::flags &&
        (m.flags & dbd::MEMBER_KEYED) && m.member_record < layout.record_count &&
        m.key_field < dbd::decode_record(bytes + layout.record_entry(m.member_record)).field_total)
      return true;
  }
  if (layout.field_count > 0) {
    std::size_t field = layout.field_entry(0);
    if (text_span(field + dbd::field_at::name, dbd::NAME_SIZE)) return true;
    if (at == field + dbd::field_at::key_flags && bit == 0) return true;
    if (at == field + dbd::field_at::type) {
      auto old_type = static_cast<std::uint8_t>(before[at]);
      auto new_type = static_cast<std::uint8_t>(old_type ^ (1u << bit));
      const dbd::FieldType* now = dbd::find_field_type(new_type);
      return now && now->element_size == dbd::find_field_type(old_type)->element_size;
    }
  }
  return false;
}

TEST(DamagedFiles, EverySingleBitFlipOfTheHeaderAndTheFirstEntriesIsListedOrRefused) {
  for (const Golden& g : golden_files()) {
    const dbd::Layout layout =
        dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(g.image.data())));
    ASSERT_GT(layout.record_count * layout.owner_count * layout.member_count * layout.field_count,
              0u)
        << g.name << " must have an entry in every section";
    struct Span {
      std::size_t start, size;
    };
    const Span spans[] = {{0, dbd::HEADER_SIZE},
                          {layout.record_entry(0), dbd::RECORD_SIZE},
                          {layout.owner_entry(0), dbd::OWNER_SIZE},
                          {layout.member_entry(0), dbd::MEMBER_SIZE},
                          {layout.field_entry(0), dbd::FIELD_SIZE}};
    std::size_t flips = 0, refused = 0, unnoticed = 0;
    for (const Span& span : spans) {
      for (std::size_t at = span.start; at < span.start + span.size; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
          std::string image = g.image;
          image[at] = static_cast<char>(image[at] ^ (1 << bit));
          std::string what =
              std::string(g.name) + ": byte " + std::to_string(at) + " bit " + std::to_string(bit);
          ++flips;
          expect_listed_or_refused(image, what);
          refused += !readable(image);
          // A count made larger asks for more bytes than there are.
          bool raises_count = at >= dbd::header_at::record_count && at < dbd::header_at::prefix &&
                              !(g.image[at] & (1 << bit));
          if (raises_count) {
            EXPECT_FALSE(readable(image)) << what;
          }
          if (check(image).empty()) {
            ++unnoticed;
            EXPECT_TRUE(may_go_unnoticed(g.image, at, bit)) << what << " went unnoticed";
          }
        }
      }
    }
    EXPECT_EQ(flips, (128u + 46 + 4 + 8 + 40) * 8) << g.name;
    EXPECT_LT(refused, flips) << g.name;
    EXPECT_LT(unnoticed, flips / 2) << g.name;
  }
}

}  // namespace
