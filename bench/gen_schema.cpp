// Generates data definition sources for the benchmark: one schema shape at a chosen size,
// the same bytes for the same shape, size and seed on every machine.
//
//   gen_schema --shape SHAPE (--bytes N[K|M] | --count N | --limit) [--added K] [--seed S]
//              [-o FILE] [--stats]
//
// Shapes and the quantity that --count sets:
//   typical  records of 5 to 15 mixed fields, a few connections, comments     (fields)
//   wide     a few records holding thousands of fields                          (fields)
//   many     many small records declared in random name order                   (records)
//   star     one record "hub" that every other record connects to              (connections)
//   dense    many connections per record, some of them keyed                    (connections)
//   keyed    one record of N fields, and N records each keyed on its last field  (connections)
// --limit is --count 65000, close to the 16-bit limits of the definition file. --bytes looks
// for the smallest count whose source reaches that many bytes (never above the limit).
// --added K appends K records that sort before every record of any shape and hold a field no
// other record has ("A0_<n> { long added; }"), so that comparing the schema with and without
// them shows K additions that renumber every other record (the DBDTOOL diff benchmark).
// --stats prints "records fields connections bytes" on standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/random.h"

namespace {

constexpr std::size_t kLimitCount = 65000;
constexpr std::size_t kMostRecords = 65535;  // the definition file's 16-bit record count

struct Stats {
  std::size_t records = 0;
  std::size_t fields = 0;
  std::size_t connections = 0;
};

// A field type: its source text and its element size in bytes.
struct FieldType {
  const char* text;
  unsigned size;
};

constexpr FieldType kTypes[] = {
    {"char", 1},           {"int", 2},           {"short", 2},
    {"long", 4},           {"float", 4},         {"double", 8},
    {"unsigned", 2},       {"unsigned char", 1}, {"unsigned int", 2},
    {"unsigned short", 2}, {"unsigned long", 4},
};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

const char* const kWords[] = {"amount", "code",  "count", "date",  "flag",  "id",
                              "label",  "level", "name",  "note",  "price", "qty",
                              "rank",   "ref",   "stamp", "state", "tag",   "total"};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string base36(std::size_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value != 0);
  return digits;
}

// A unique record name whose byte order has nothing to do with `index`: a random stem, an
// upper-case letter now and then (upper case sorts before lower case), and the index.
std::string scattered_name(Random& random, std::size_t index) {
  std::string name;
  std::size_t stem = random.between(2, 8);
  for (std::size_t i = 0; i < stem; ++i) {
    char c = static_cast<char>('a' + random.between(0, 25));
    if (random.chance(10)) c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name + "_" + base36(index);
}

class Writer {
 public:
  void line(std::string_view text) {
    out_.append(text);
    out_ += '\n';
  }
  std::string& text() { return out_; }

 private:
  std::string out_;
};

// One field declaration: "key" now and then, a type whose size fits `room` bytes, an array
// now and then.
std::string field_line(Random& random, std::string_view name, unsigned room, unsigned key_pct,
                       unsigned array_pct, unsigned max_dim) {
  const FieldType* type = nullptr;
  do
    type = &kTypes[random.between(0, kTypeCount - 1)];
  while (type->size > room);
  std::string text = "    ";
  if (random.chance(key_pct)) text += "key ";
  text += type->text;
  text += ' ';
  text += name;
  if (max_dim >= 2 && random.chance(array_pct)) {
    unsigned dim = static_cast<unsigned>(random.between(2, max_dim));
    dim = std::min(dim, room / type->size);
    if (dim >= 2) text += "[" + std::to_string(dim) + "]";
  }
  text += ';';
  return text;
}

struct Record {
  std::string name;
  std::vector<std::string> field_names;
};

// typical: records of 5 to 15 fields, up to three connections each, comments.
std::string typical(std::size_t fields, std::uint64_t seed, Stats& stats) {
  Random random(seed);
  std::vector<Record> records;
  std::size_t left = fields;
  while (left > 0) {
    Record r;
    r.name = scattered_name(random, records.size());
    std::size_t n = std::min(left, random.between(5, 15));
    for (std::size_t f = 0; f < n; ++f)
      r.field_names.push_back(std::string(kWords[random.between(0, kWordCount - 1)]) + "_" +
                              base36(f));
    left -= n;
    records.push_back(std::move(r));
  }
  Writer w;
  w.line("/* Generated schema: typical records with a few connections. */");
  w.line("prefix bench;");
  w.line("");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    if (random.chance(30)) w.line("/* Record " + r.name + " and what it owns. */");
    w.line("struct " + r.name);
    w.line("    {");
    for (const std::string& name : r.field_names) {
      std::string text = field_line(random, name, 64, 20, 25, 40);
      if (random.chance(10)) text += "    /* " + name + " */";
      w.line(text);
    }
    std::size_t wanted = records.size() > 1 ? random.between(0, 3) : 0;
    std::vector<std::size_t> members;
    for (std::size_t c = 0; c < wanted; ++c) {
      std::size_t m = random.between(0, records.size() - 1);
      if (m == i || std::find(members.begin(), members.end(), m) != members.end()) continue;
      members.push_back(m);
      const Record& member = records[m];
      std::string text = "    connect " + member.name;
      if (random.chance(50))
        text += " key " + member.field_names[random.between(0, member.field_names.size() - 1)];
      w.line(text + ";");
    }
    w.line("    };");
    w.line("");
    stats.connections += members.size();
  }
  stats.records = records.size();
  stats.fields = fields;
  return std::move(w.text());
}

// wide: a few records, each with thousands of fields of at most 4 bytes, so that no record
// passes 65535 bytes even at the limit.
std::string wide(std::size_t fields, std::uint64_t seed, Stats& stats) {
  Random random(seed);
  std::size_t record_count = std::max<std::size_t>(2, (fields + 15999) / 16000);
  Writer w;
  w.line("/* Generated schema: a few very wide records. */");
  w.line("prefix bench;");
  w.line("");
  std::size_t done = 0;
  for (std::size_t i = 0; i < record_count; ++i) {
    std::size_t n = (fields - done) / (record_count - i);
    w.line("struct wide_" + base36(i));
    w.line("    {");
    for (std::size_t f = 0; f < n; ++f) {
      std::string name = std::string(kWords[random.between(0, kWordCount - 1)]) + "_" + base36(f);
      w.line(field_line(random, name, 4, 5, 5, 4));
    }
    w.line("    };");
    w.line("");
    done += n;
  }
  stats.records = record_count;
  stats.fields = fields;
  return std::move(w.text());
}

// many: small records (0, 1 or 2 fields, one on average) in random name order.
std::string many(std::size_t records, std::uint64_t seed, Stats& stats) {
  Random random(seed);
  Writer w;
  w.line("prefix bench;");
  for (std::size_t i = 0; i < records; ++i) {
    std::string text = "struct " + scattered_name(random, i) + " {";
    for (std::size_t f = 0; f < i % 3; ++f) {
      text += ' ';
      text += kTypes[random.between(0, kTypeCount - 1)].text;
      text += " v" + std::to_string(f) + ";";
    }
    w.line(text + " };");
    stats.fields += i % 3;
  }
  stats.records = records;
  return std::move(w.text());
}

// star: every record but "hub" connects to it, every other connection keyed on a hub field.
std::string star(std::size_t spokes, std::uint64_t seed, Stats& stats) {
  Random random(seed);
  Writer w;
  w.line("/* Generated schema: one record owned by every other. */");
  w.line("prefix bench;");
  w.line("");
  w.line("struct hub");
  w.line("    {");
  w.line("    key long hub_id;");
  w.line("    char title[40];");
  w.line("    key unsigned short kind;");
  w.line("    };");
  w.line("");
  for (std::size_t i = 0; i < spokes; ++i) {
    w.line("struct " + scattered_name(random, i));
    w.line("    {");
    w.line(field_line(random, "value", 16, 20, 20, 4));
    w.line(random.chance(50) ? "    connect hub key hub_id;" : "    connect hub;");
    w.line("    };");
  }
  stats.records = spokes + 1;
  stats.fields = spokes + 3;
  stats.connections = spokes;
  return std::move(w.text());
}

// dense: each record connects to up to 16 distinct other records, a third of them keyed on
// a field that every record has.
std::string dense(std::size_t connections, std::uint64_t seed, Stats& stats) {
  Random random(seed);
  std::size_t per_record = 16;
  if (connections < 16 * 17) {
    per_record = 1;
    while ((per_record + 1) * (per_record + 1) <= connections)
      ++per_record;
  }
  // One more record than connections per body, so that every body finds enough members.
  std::size_t record_count = std::max(per_record + 1, (connections + per_record - 1) / per_record);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < record_count; ++i)
    names.push_back(scattered_name(random, i));
  Writer w;
  w.line("/* Generated schema: densely connected records. */");
  w.line("prefix bench;");
  w.line("");
  std::size_t done = 0;
  std::vector<std::size_t> members;
  for (std::size_t i = 0; i < record_count; ++i) {
    w.line("struct " + names[i]);
    w.line("    {");
    w.line("    key long id;");
    w.line("    char label[12];");
    w.line("    key unsigned stamp;");
    std::size_t n = std::min(per_record, connections - done);
    members.clear();
    while (members.size() < n) {
      std::size_t m = random.between(0, record_count - 1);
      if (m == i || std::find(members.begin(), members.end(), m) != members.end()) continue;
      members.push_back(m);
      std::string text = "    connect " + names[m];
      std::size_t form = random.between(0, 2);
      if (form == 1) text += " key id";
      if (form == 2) text += " key stamp";
      w.line(text + ";");
    }
    w.line("    };");
    done += n;
  }
  stats.records = record_count;
  stats.fields = 3 * record_count;
  stats.connections = connections;
  return std::move(w.text());
}

// keyed: one member record of N one-byte fields and N owner records, each connected to it
// by the member's last field, so that every key is looked for among all N fields.
std::string keyed(std::size_t connections, std::uint64_t seed, Stats& stats) {
  Random random(seed);
  Writer w;
  w.line("/* Generated schema: many owners keyed on the last field of one member. */");
  w.line("prefix bench;");
  w.line("");
  w.line("struct member");
  w.line("    {");
  std::string last;
  for (std::size_t f = 0; f < connections; ++f) {
    last = std::string(kWords[random.between(0, kWordCount - 1)]) + "_" + base36(f);
    w.line((f + 1 == connections ? "    key char " : "    char ") + last + ";");
  }
  w.line("    };");
  w.line("");
  for (std::size_t i = 0; i < connections; ++i)
    w.line("struct " + scattered_name(random, i) + " { connect member key " + last + "; };");
  stats.records = connections + 1;
  stats.fields = connections;
  stats.connections = connections;
  return std::move(w.text());
}

std::string generate(std::string_view shape, std::size_t count, std::uint64_t seed, Stats& stats) {
  stats = {};
  if (shape == "typical") return typical(std::max<std::size_t>(count, 1), seed, stats);
  if (shape == "wide") return wide(std::max<std::size_t>(count, 2), seed, stats);
  if (shape == "many") return many(count, seed, stats);
  if (shape == "star") return star(count, seed, stats);
  if (shape == "dense") return dense(std::max<std::size_t>(count, 1), seed, stats);
  if (shape == "keyed") return keyed(std::max<std::size_t>(count, 1), seed, stats);
  std::fprintf(stderr, "gen_schema: unknown shape \"%.*s\"\n", static_cast<int>(shape.size()),
               shape.data());
  std::exit(2);
}

// Records named "A0_..." sort before every generated name: those begin with two letters.
void add_first_records(std::string& text, std::size_t count, Stats& stats) {
  for (std::size_t i = 0; i < count; ++i)
    text += "struct A0_" + base36(i) + " { long added; };\n";
  stats.records += count;
  stats.fields += count;
}

std::size_t parse_size(const char* text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text) {
    std::fprintf(stderr, "gen_schema: bad number \"%s\"\n", text);
    std::exit(2);
  }
  if (*end == 'K' || *end == 'k')
    value *= 1024, ++end;
  else if (*end == 'M' || *end == 'm')
    value *= 1024 * 1024, ++end;
  if (*end != '\0') {
    std::fprintf(stderr, "gen_schema: bad number \"%s\"\n", text);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: gen_schema --shape typical|wide|many|star|dense|keyed\n"
               "                  (--bytes N[K|M] | --count N | --limit) [--added K] [--seed S]"
               " [-o FILE] [--stats]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string shape;
  std::size_t bytes = 0, count = 0, added = 0;
  bool by_bytes = false, by_count = false, stats_wanted = false;
  std::uint64_t seed = 1;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--shape" && has_value)
      shape = argv[++i];
    else if (arg == "--bytes" && has_value)
      bytes = parse_size(argv[++i]), by_bytes = true;
    else if (arg == "--count" && has_value)
      count = parse_size(argv[++i]), by_count = true;
    else if (arg == "--limit")
      count = kLimitCount, by_count = true;
    else if (arg == "--added" && has_value)
      added = parse_size(argv[++i]);
    else if (arg == "--seed" && has_value)
      seed = parse_size(argv[++i]);
    else if (arg == "-o" && has_value)
      output = argv[++i];
    else if (arg == "--stats")
      stats_wanted = true;
    else
      usage();
  }
  if (shape.empty() || by_bytes == by_count) usage();
  if (by_count && count > kLimitCount) {
    std::fprintf(stderr, "gen_schema: a count above %zu does not fit the format\n", kLimitCount);
    return 2;
  }

  Stats stats;
  std::string text;
  if (by_count) {
    text = generate(shape, count, seed, stats);
  } else {
    // The smallest count that reaches the wanted size: double, then halve the gap.
    std::size_t low = 0, high = 1;
    while (high < kLimitCount && generate(shape, high, seed, stats).size() < bytes)
      low = high, high = std::min(high * 2, kLimitCount);
    while (high - low > 1) {
      std::size_t mid = low + (high - low) / 2;
      (generate(shape, mid, seed, stats).size() < bytes ? low : high) = mid;
    }
    text = generate(shape, high, seed, stats);
  }
  if (stats.records + added > kMostRecords) {
    std::fprintf(stderr, "gen_schema: %zu records and %zu added do not fit the format\n",
                 stats.records, added);
    return 2;
  }
  add_first_records(text, added, stats);

  FILE* out = output ? std::fopen(output, "wb") : stdout;
  if (out == nullptr) {
    std::perror(output);
    return 1;
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      (output && std::fclose(out) != 0)) {
    std::perror(output ? output : "stdout");
    return 1;
  }
  if (stats_wanted)
    std::fprintf(stderr, "%zu %zu %zu %zu\n", stats.records, stats.fields, stats.connections,
                 text.size());
  return 0;
}
