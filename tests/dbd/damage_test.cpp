// Damaged definition files, through every reader at once. Each sweep damages a compiled file
// in every way of one kind (cut short at every length, one bit flipped, one byte set) and
// hands every damaged image to each reader of the table below: the checker, the lister in
// place and as a program, each DBDTOOL command and libdbd. The checker's verdict is the reference:
// the lister lists exactly what the checker finds readable, every DBDTOOL command agrees with
// it on whether the file is sound, and nothing reads outside the image (the readers in place
// get heap blocks of the image's exact size, which the sanitizer build watches). Where the
// checker finds nothing wrong, the file must be one the compiler could have written: the test
// writes a source declaring what DBDTOOL reads from it, and compiling that source must give
// the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dbd.h"
#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "dbd/definition.h"
#include "dbdtool/dbdtool.h"
#include "io/console.h"
#include "lister/lister.h"
#include "tests/support/compile.h"
#include "tests/support/dbd_walk.h"
#include "tests/support/memory_fs.h"

namespace {

constexpr const char* kPath = "damaged.dbd";

// What the checker says of an image.
struct Reference {
  bool readable = false;
  bool sound = false;
  std::vector<dbd::Violation> findings;
  std::string first;        // the finding a reader that stops at the first one reports
  std::size_t entries = 0;  // the four counts added up, when readable
};

// One reader's answer: its status and what it printed.
struct Answer {
  int status = -1;
  std::string text;
};

std::size_t count_lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// Balanced braces and brackets outside strings: a cheap check that JSON is not cut off.
bool balanced(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']')
      --depth;
    if (depth < 0) return false;
  }
  return depth == 0 && !in_string;
}

Reference reference_of(const std::string& image) {
  std::vector<char> exact(image.begin(), image.end());
  std::string_view view(exact.data(), exact.size());
  Reference r;
  r.readable = !dbd::check_readable(view).has_value();
  r.findings = dbd::check_definition(view);
  r.sound = r.findings.empty();
  if (!r.sound) r.first = dbd::check_definition(view, 1).front().text();
  if (r.readable) {
    const auto* b = reinterpret_cast<const unsigned char*>(image.data());
    r.entries = (b[96] | b[97] << 8) + (b[98] | b[99] << 8) + (b[100] | b[101] << 8) +
                (b[102] | b[103] << 8);
  }
  return r;
}

Answer run_catview(const std::string& image) {
  testing_support::MemoryFileSystem fs;
  fs.files[kPath] = image;
  io::Console console;
  Answer a;
  a.status = catview::run_catview({kPath}, console, fs);
  a.text = console.text();
  return a;
}

Answer run_dbdtool(const std::string& image, const std::vector<std::string>& args) {
  testing_support::MemoryFileSystem fs;
  fs.files[kPath] = image;
  io::Console console, errors;
  Answer a;
  a.status = dbdtool::run_dbdtool(args, console, errors, fs);
  // What is wrong is told on standard error, after whatever the command printed.
  a.text = console.text() + errors.text();
  EXPECT_EQ(fs.open_count(), 0) << args[0] << ": a file was left open";
  return a;
}

struct Reader {
  const char* name;
  std::function<Answer(const std::string& image)> read;
  // What must hold of the answer, given the checker's reference.
  std::function<void(const Answer&, const Reference&)> expect;
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> table = {
      {"lister in place",
       [](const std::string& image) {
         std::vector<char> exact(image.begin(), image.end());
         std::string_view view(exact.data(), exact.size());
         if (auto damage = catview::find_listing_damage(view)) return Answer{1, *damage};
         io::Console console;
         catview::print_definition_report(view, console);
         return Answer{0, console.text()};
       },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.readable ? 0 : 1);
         if (a.status == 0) {
           EXPECT_EQ(count_lines(a.text), 20 + r.entries) << "one row per counted entry";
         } else {
           EXPECT_EQ(a.text.find('\n'), std::string::npos) << a.text;
         }
       }},
      {"lister", [](const std::string& image) { return run_catview(image); },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.readable ? 0 : 1) << a.text;
         if (a.status == 0) {
           EXPECT_TRUE(starts_with(a.text, "Database Definition Display Utility\n\n"));
         } else {
           EXPECT_TRUE(starts_with(a.text, "Fatal Error : [damaged.dbd] ") &&
                       count_lines(a.text) == 1 && a.text.back() == '\n')
               << a.text;
         }
       }},
      {"check",
       [](const std::string& image) {
         return run_dbdtool(image, {"check", kPath});
       },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.sound ? 0 : 1);
         if (a.status == 0) {
           EXPECT_EQ(a.text, "damaged.dbd: ok\n");
         } else {
           EXPECT_EQ(a.text.substr(0, 20), "damaged.dbd: offset ") << a.text;
         }
       }},
      {"json",
       [](const std::string& image) {
         return run_dbdtool(image, {"json", kPath});
       },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.sound ? 0 : 1);
         if (a.status == 0) {
           EXPECT_TRUE(balanced(a.text)) << a.text;
         } else {
           EXPECT_NE(a.text.find("damaged.dbd: offset "), std::string::npos) << a.text;
         }
       }},
      {"dot",
       [](const std::string& image) {
         return run_dbdtool(image, {"dot", kPath});
       },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.sound ? 0 : 1);
         if (a.status == 1) {
           EXPECT_NE(a.text.find("damaged.dbd: offset "), std::string::npos) << a.text;
         }
       }},
      {"annotate",
       [](const std::string& image) {
         return run_dbdtool(image, {"annotate", kPath});
       },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.sound ? 0 : 1);
         const std::string last = a.status == 0 ? "no violations\n" : "first violation: offset ";
         EXPECT_NE(a.text.find(last), std::string::npos) << a.text;
       }},
      {"libdbd",
       [](const std::string& image) {
         // Heap blocks of the image's exact size and of the storage's (where the check works
         // too), and the whole walk held to the model.
         std::vector<char> exact(image.begin(), image.end());
         std::vector<char> storage(dbd_storage_size(exact.data(), exact.size(), DBD_BORROW));
         dbd_definition* d = nullptr;
         dbd_diagnostic diagnostic;
         if (dbd_open_memory_in(exact.data(), exact.size(), DBD_BORROW, storage.data(),
                                storage.size(), &d, &diagnostic) != DBD_OK)
           return Answer{1, diagnostic.text};
         const std::string walked = testing_support::walk_library(d);
         dbd_close(d);
         const auto model = dbd::decode_definition(image).definition;
         return Answer{0, model && testing_support::walk_model(*model) == walked
                              ? "walked as decoded"
                              : walked};
       },
       [](const Answer& a, const Reference& r) {
         EXPECT_EQ(a.status, r.sound ? 0 : 1) << a.text;
         if (a.status == 0) {
           EXPECT_EQ(a.text, "walked as decoded");
         } else {
           EXPECT_EQ(a.text, r.first);
         }
       }},
      {"diff",
       [](const std::string& image) {
         return run_dbdtool(image, {"diff", kPath, kPath});
       },
       [](const Answer& a, const Reference& r) { EXPECT_EQ(a.status, r.sound ? 0 : 2) << a.text; }},
  };
  return table;
}

// A source declaring what DBDTOOL reads from a sound definition: each record with its
// fields and its connections along its member chain. The records are declared in the order
// of their fields in the field section, which is the order the compiler stores them in.
std::string source_of(const dbdtool::Definition& d, const std::string& image) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  const dbd::Layout layout = dbd::Layout::of(dbd::decode_header(bytes));
  std::vector<std::size_t> order(d.records.size());
  for (std::size_t n = 0; n < order.size(); ++n)
    order[n] = n;
  auto first_field = [&](std::size_t n) {
    return dbd::decode_record(bytes + layout.record_entry(n)).first_field;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return first_field(a) < first_field(b); });

  std::string source = "prefix " + d.prefix + ";\n";
  for (std::size_t n : order) {
    const dbdtool::Record& r = d.records[n];
    source += "struct " + r.name + " {\n";
    for (const dbdtool::Field& f : r.fields) {
      source += (f.key ? "key " : "") + dbdtool::type_name(f.type) + " " + f.name;
      if (f.dimension != 1) source += "[" + std::to_string(f.dimension) + "]";
      source += ";\n";
    }
    for (std::size_t k : r.members) {
      const dbdtool::Connection& c = d.connections[k];
      source += "connect " + d.records[c.member].name;
      if (auto key = d.key_field_name(c)) source += " key " + *key;
      source += ";\n";
    }
    source += "};\n";
  }
  return source;
}

// A sound image is one the compiler writes from the source that declares it, except for the
// banner's notice line, whose text the format leaves free.
void expect_compilable(const std::string& image) {
  io::Console ignored;
  auto definition = dbdtool::read_definition(image, ignored, kPath);
  ASSERT_TRUE(definition.has_value());
  const std::string source = source_of(*definition, image);
  std::string compiled = testing_support::compile(source);
  const std::size_t notice = dbd::BANNER_TITLE.size() + dbd::DB_VERSION.size() + 2;
  std::string expected = image;
  if (compiled.size() == expected.size())
    expected.replace(notice, dbd::BANNER_NOTICE.size(),
                     compiled.substr(notice, dbd::BANNER_NOTICE.size()));
  EXPECT_TRUE(compiled == expected) << "the checker accepts a file the compiler does not write "
                                       "from\n"
                                    << source;
}

// How often each reference verdict came up in a sweep.
struct Tally {
  std::size_t images = 0, unreadable = 0, unsound = 0;
};

// Runs every reader on the image and checks its answer against the reference.
Reference read_everywhere(const std::string& image, Tally& tally) {
  Reference r = reference_of(image);
  ++tally.images;
  tally.unreadable += !r.readable;
  tally.unsound += !r.sound;
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    reader.expect(reader.read(image), r);
  }
  if (r.sound) expect_compilable(image);
  return r;
}

struct Example {
  const char* name;
  std::string image;
};

const std::vector<Example>& examples() {
  static const std::vector<Example> list = {
      {"worked example", testing_support::compile(testing_support::kWorkedExample)},
      {"library example", testing_support::compile(testing_support::library_source())}};
  return list;
}

dbd::Layout layout_of(const std::string& image) {
  return dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data())));
}

// A cut file is refused by every reader; the checker and DBDTOOL name the length at the cut,
// and the lister says why in words worked out from the size.
TEST(Damage, EveryTruncation) {
  for (const Example& e : examples()) {
    ASSERT_GT(e.image.size(), dbd::HEADER_SIZE) << e.name;
    Tally tally;
    for (std::size_t size = 0; size < e.image.size(); ++size) {
      SCOPED_TRACE(std::string(e.name) + " cut to " + std::to_string(size) + " bytes");
      const std::string cut = e.image.substr(0, size);
      Reference r = read_everywhere(cut, tally);
      ASSERT_EQ(r.findings.size(), 1u);
      EXPECT_EQ(dbd::rule_name(r.findings[0].rule), "length");
      EXPECT_EQ(r.findings[0].offset, size);
      for (const char* command : {"check", "json", "dot", "annotate"})
        EXPECT_NE(run_dbdtool(cut, {command, kPath}).text.find(": length: "), std::string::npos)
            << command;
      const std::string n = std::to_string(size);
      EXPECT_EQ(run_catview(cut).text,
                "Fatal Error : [damaged.dbd] " +
                    (size < 128 ? "shorter than the 128-byte header (" + n + " bytes)"
                                : "too short for its counts (" + n + " bytes, " +
                                      std::to_string(e.image.size()) + " needed)") +
                    "\n");
    }
    EXPECT_EQ(tally.unreadable, e.image.size()) << e.name;
    Tally whole;
    EXPECT_TRUE(read_everywhere(e.image, whole).sound) << e.name;
  }
}

// Flips every bit of the bytes in [from, to) in turn.
void sweep_bit_flips(const std::string& image, std::size_t from, std::size_t to, Tally& tally) {
  for (std::size_t at = from; at < to; ++at)
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
      std::string flipped = image;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      Reference r = read_everywhere(flipped, tally);
      // A count made larger asks for more bytes than there are.
      bool raises_count = at >= dbd::header_at::record_count && at < dbd::header_at::prefix &&
                          !(image[at] & (1 << bit));
      if (raises_count) {
        EXPECT_FALSE(r.readable);
      }
    }
}

TEST(Damage, EveryBitFlipOfTheWorkedExample) {
  const std::string& image = examples()[0].image;
  Tally tally;
  sweep_bit_flips(image, 0, image.size(), tally);
  // Most bits matter; flips in names and in the banner's notice line do not.
  EXPECT_GT(tally.unsound, tally.images - tally.unsound);
  EXPECT_GT(tally.images, tally.unsound);
  EXPECT_GT(tally.unreadable, 0u);
}

// The library example's header and the first entry of each section.
TEST(Damage, EveryBitFlipOfTheLibraryHeaderAndFirstEntries) {
  const std::string& image = examples()[1].image;
  const dbd::Layout layout = layout_of(image);
  ASSERT_GT(layout.record_count * layout.owner_count * layout.member_count * layout.field_count, 0u)
      << "the example must have an entry in every section";
  struct Span {
    std::size_t start, size;
  };
  const Span spans[] = {{0, dbd::HEADER_SIZE},
                        {layout.record_entry(0), dbd::RECORD_SIZE},
                        {layout.owner_entry(0), dbd::OWNER_SIZE},
                        {layout.member_entry(0), dbd::MEMBER_SIZE},
                        {layout.field_entry(0), dbd::FIELD_SIZE}};
  Tally tally;
  for (const Span& span : spans)
    sweep_bit_flips(image, span.start, span.start + span.size, tally);
  EXPECT_LT(tally.unreadable, tally.images);
  EXPECT_LT(tally.images - tally.unsound, tally.images / 2);
}

// Every byte set in turn to values that bit flips rarely make: zero, small numbers, the
// blank, DEL and the top bit.
TEST(Damage, EveryByteOfTheWorkedExampleSetToAFewValues) {
  const std::string& image = examples()[0].image;
  Tally tally;
  for (std::size_t at = 0; at < image.size(); ++at)
    for (unsigned char value : {0x00, 0x01, 0x03, 0x20, 0x7f, 0x80, 0xff}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
      std::string changed = image;
      changed[at] = static_cast<char>(value);
      read_everywhere(changed, tally);
    }
  EXPECT_GT(tally.unreadable, 0u);
  EXPECT_GT(tally.images - tally.unreadable, tally.unreadable);
}

}  // namespace
