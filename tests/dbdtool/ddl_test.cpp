// DBDTOOL ddl: compile, decompile, compile again gives the same bytes, over every sound
// definition file of the golden tests, every fuzz-corpus source that compiles and generated
// schemas of every shape the language allows; a sound file no source can give is refused,
// naming the entry.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;
using tool_test::run_on;

// The source DBDTOOL ddl prints for `image`, compiled again. Fails the test when ddl
// refuses the file or the compiler the source.
std::string round_trip(const std::string& image, const std::string& label) {
  TempDir dir;
  auto ddl = run_on(dir, "ddl", image);
  EXPECT_EQ(ddl.status, 0) << label << "\n" << ddl.text;
  if (ddl.status != 0) return {};
  dir.write("again.ddl", ddl.text);
  auto run = testing_support::run_compiler(dir.file("again"));
  EXPECT_EQ(run.status, 0) << label << "\n" << ddl.text << run.printed;
  return run.status == 0 ? dir.read("again.dbd") : std::string();
}

// Every definition file held as a hex dump in a golden test, input or expected output.
std::vector<std::pair<std::string, std::string>> golden_definition_files() {
  std::vector<std::pair<std::string, std::string>> files;
  const auto root = std::filesystem::path(testing_support::kSourceRoot) / "tests/golden";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".golden") continue;
    std::ifstream in(entry.path());
    std::string line, name, bytes;
    bool in_dump = false;
    auto finish = [&] {
      if (in_dump) files.emplace_back(entry.path().filename().string() + ":" + name, bytes);
      in_dump = false;
    };
    while (std::getline(in, line)) {
      if (line.rfind("--- ", 0) == 0) {
        finish();
        std::istringstream words(line.substr(4));
        std::string kind;
        words >> kind >> name;
        in_dump = (kind == "file-hex" || kind == "output-hex") && name.size() > 4 &&
                  name.substr(name.size() - 4) == ".dbd";
        bytes.clear();
      } else if (in_dump) {
        std::istringstream cells(line.substr(line.find(':') + 1));
        std::string cell;
        while (cells >> cell && cell[0] != '|')
          bytes.push_back(static_cast<char>(std::stoul(cell, nullptr, 16)));
      }
    }
    finish();
  }
  return files;
}

// Every sound golden file round-trips; the unsound ones (the damage the checker tests show)
// are no definition SCHEMAC writes.
TEST(Ddl, EveryGoldenDefinitionFileRoundTrips) {
  std::size_t sound = 0, unsound = 0;
  for (const auto& [label, image] : golden_definition_files()) {
    if (!dbd::check_definition(image, 1).empty()) {
      ++unsound;
      continue;
    }
    ++sound;
    EXPECT_EQ(round_trip(image, label), image) << label;
  }
  std::printf("[   INFO   ] %zu golden definition files round-tripped; %zu unsound ones skipped\n",
              sound, unsound);
  EXPECT_GE(sound, 10u);
}

TEST(Ddl, EveryCorpusSourceThatCompilesRoundTrips) {
  std::size_t compiled = 0, refused = 0;
  const auto corpus = std::filesystem::path(testing_support::kSourceRoot) / "fuzz/corpus/compiler";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    TempDir dir;
    dir.write("schema.ddl", testing_support::read_file(entry.path().string()));
    if (testing_support::run_compiler(dir.file("schema")).status != 0) {
      ++refused;
      continue;
    }
    ++compiled;
    const std::string image = dir.read("schema.dbd");
    EXPECT_EQ(round_trip(image, entry.path().filename().string()), image)
        << entry.path().filename();
  }
  std::printf("[   INFO   ] %zu corpus sources round-tripped; %zu do not compile\n", compiled,
              refused);
  EXPECT_GE(compiled, 10u);
}

// Generated schemas: records declared in shuffled order (so the field section is not in
// record-number order), some without fields; every type, with and without dimensions and
// keys; field names repeated within a record; names that start with '*' or hold digits and
// run to 31 characters; long owner chains (many owners of one member); records that own and
// are owned; keyed connections, also on a repeated name (the first field of it), and
// unkeyed ones, in any order within the body and among the fields.
class SchemaGenerator {
 public:
  explicit SchemaGenerator(unsigned seed) : random_(seed) {}

  std::string source() {
    const std::size_t count = pick(1, 60);
    names_.clear();
    for (std::size_t n = 0; n < count; ++n)
      names_.push_back(record_name(n));
    fields_.assign(count, {});
    for (auto& fields : fields_)
      fields = field_names();
    std::string text = "prefix " + std::string(pick(0, 1) ? "g" : "*g1") + ";\n";
    std::vector<std::size_t> order(count);
    for (std::size_t n = 0; n < count; ++n)
      order[n] = n;
    std::shuffle(order.begin(), order.end(), random_);
    for (std::size_t n : order)
      text += body(n);
    return text;
  }

 private:
  std::size_t pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

  std::string record_name(std::size_t n) {
    switch (pick(0, 3)) {
      case 0: return "r" + std::to_string(n);
      case 1: return "*R" + std::to_string(n);
      case 2: {
        std::string longest = "R" + std::to_string(n);
        longest.resize(dbd::MAX_NAME_LENGTH, 'x');
        return longest;
      }
      default: return "rec_" + std::to_string(n) + "$";
    }
  }

  std::vector<std::string> field_names() {
    std::vector<std::string> names(pick(0, 3) == 0 ? 0 : pick(1, 8));
    for (auto& name : names)
      name = "f" + std::to_string(pick(0, 5));  // repeats are likely
    return names;
  }

  std::string body(std::size_t n) {
    std::vector<std::string> statements;
    for (const std::string& name : fields_[n]) {
      const auto& type = dbd::FIELD_TYPES[pick(0, dbd::FIELD_TYPE_COUNT - 1)];
      std::string s =
          std::string(pick(0, 2) == 0 ? "key " : "") + std::string(type.keywords) + " " + name;
      if (pick(0, 2) == 0) s += "[" + std::to_string(pick(1, 40)) + "]";
      statements.push_back(s + ";");
    }
    // Connections keep their relative order among the fields: only their own order counts.
    const std::size_t owner_bias = pick(0, 2);
    for (std::size_t m = 0; m < names_.size(); ++m) {
      if (m == n || pick(0, 9) >= (m < 3 ? 8 : owner_bias))
        continue;  // the first few: long owner chains
      std::string s = "connect " + names_[m];
      if (!fields_[m].empty() && pick(0, 1))
        s += " key " + fields_[m][pick(0, fields_[m].size() - 1)];
      statements.insert(statements.begin() + static_cast<long>(pick(0, statements.size())),
                        s + ";");
    }
    std::string text = "struct " + names_[n] + " {";
    for (const std::string& s : statements)
      text += " " + s;
    return text + " };\n";
  }

  std::mt19937 random_;
  std::vector<std::string> names_;
  std::vector<std::vector<std::string>> fields_;
};

TEST(Ddl, GeneratedSchemasRoundTrip) {
  constexpr unsigned kSchemas = 200;
  std::size_t connections = 0;
  for (unsigned seed = 1; seed <= kSchemas; ++seed) {
    const std::string source = SchemaGenerator(seed).source();
    const std::string image = testing_support::compile(source);
    ASSERT_FALSE(image.empty()) << source;
    connections +=
        dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data())).member_count;
    EXPECT_EQ(round_trip(image, source), image) << source;
  }
  std::printf("[   INFO   ] %u generated schemas round-tripped, %zu connections in all\n", kSchemas,
              connections);
}

// Names the compiler cut: a 31-digit name reads as a number unless a byte follows that the
// compiler cuts off, and so does a prefix that is a five-letter keyword.
TEST(Ddl, NamesTheCompilerCutRoundTrip) {
  const std::string digits(dbd::MAX_NAME_LENGTH, '7');
  for (const std::string& source : std::vector<std::string>{
           "prefix floatx; struct r { int a; };",
           "prefix 12345; struct " + digits + "a { key int " + digits + "b; int " + digits +
               "c; }; struct o { connect " + digits + "d key " + digits + "e; };"}) {
    const std::string image = testing_support::compile(source);
    EXPECT_EQ(round_trip(image, source), image) << source;
  }
}

// Connections keyed on members of many fields, among them names given twice: each is keyed
// on the first field of its name, which a source gives.
TEST(Ddl, KeysOfMembersOfManyFieldsRoundTrip) {
  std::string fields;
  for (int i = 0; i < 40; ++i)
    fields += " char f" + std::to_string(i % 30) + ";";
  const std::string source = "prefix p; struct m {" + fields + " }; struct n {" + fields +
                             " }; struct o { connect m key f29; connect n key f0; }; struct q { "
                             "connect m key f3; connect n key f12; };";
  const std::string image = testing_support::compile(source);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(round_trip(image, source), image);
}

// Sound files that no source gives: one byte changed in a compiled file, and the entry it
// is in named.
TEST(Ddl, RefusesWhatNoSourceGivesNamingTheEntry) {
  struct Case {
    std::string source;
    std::string from, to;         // the first occurrence of `from` in the file becomes `to`
    std::string line;             // the line naming the entry
    std::uint16_t key_field = 1;  // without `from`: member entry 0 keyed on this field
  };
  std::string many_fields;  // more than a member's fields are searched one by one
  for (int i = 1; i < 20; ++i)
    many_fields += " char f" + std::to_string(i) + ";";
  const std::vector<Case> cases = {
      {"prefix p; struct m { int a; long a; }; struct o { connect m key a; };", "", "",
       "offset 228: member entry 0 (record 1 \"o\" owns record 0 \"m\"): keyed on field 1, but "
       "a source naming \"a\" keys it on field 0"},
      {"prefix p; struct m { int a;" + many_fields + " long a; }; struct o { connect m key a; };",
       "", "",
       "offset 228: member entry 0 (record 1 \"o\" owns record 0 \"m\"): keyed on field 20, but "
       "a source naming \"a\" keys it on field 0",
       20},
      {"prefix p; struct r { int a; };", "Record, field", "Record; field",
       "offset 27: header: the banner's notice is not the one SCHEMAC writes"},
      {"prefix a_b; struct r { int a; };", "a_b", "a;b",
       "offset 104: header: prefix \"a;b\" does not read back as one word"},
      {"prefix a_b; struct r { int a; };", "a_b", "/*b",
       "offset 104: header: prefix \"/*b\" does not read back as one word"},
      {"prefix p; struct inu { int a; };", "inu", "int",
       "offset 142: record 0 \"int\": the name does not read back as one identifier"},
      {"prefix p; struct r { int kez; };", "kez", "key",
       "offset 179: field 0 \"key\" of record 0 \"r\": the name does not read back as one "
       "identifier"},
      {"prefix p; struct r { int a1; };", "a1", "a*",
       "offset 179: field 0 \"a*\" of record 0 \"r\": the name does not read back as one "
       "identifier"},
      {"prefix p; struct r1 { int a; };", "r1", "12",
       "offset 142: record 0 \"12\": the name does not read back as one identifier"},
  };
  for (const Case& c : cases) {
    std::string image = testing_support::compile(c.source);
    if (c.from.empty()) {
      // The member entry's key field: the second "a".
      const dbd::Layout layout =
          dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data())));
      tool_test::put_u16(image, layout.member_entry(0) + dbd::member_at::key_field, c.key_field);
    } else {
      image.replace(image.find(c.from), c.from.size(), c.to);
    }
    ASSERT_TRUE(dbd::check_definition(image).empty()) << c.source;
    TempDir dir;
    auto out = run_on(dir, "ddl", image);
    EXPECT_EQ(out.status, 1) << c.source;
    const std::string path = dir.file("input.dbd");
    EXPECT_EQ(out.errors, path + ": " + c.line + "\n" + path + ": no source can give this file\n");
    EXPECT_EQ(out.text, "");
  }
}

}  // namespace
