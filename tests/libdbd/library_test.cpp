// libdbd's C interface: every accessor against the format library's decoded model on several
// schemas, the diagnostics of refused files, the three ways to give the handle its memory,
// borrowed and copied images, reading files, look-up by name and the totality of every
// accessor past the ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbd.h"
#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "dbd/definition.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::compile;

// Builds the string from the pointer and the length, so it neither needs a terminator nor stops at
// an embedded zero byte.
std::string view(dbd_string text) {
  return std::string(text.data, text.length);
}

// Schemas that between them hold every type, arrays, keys, keyed and plain connections,
// records with several owners and several members, and a record without fields.
struct Schema {
  const char* name;
  std::string source;
};

// The list is a function-local static, built once on the first call, so each schema's source is
// produced once and the returned reference stays valid for the whole run.
const std::vector<Schema>& schemas() {
  static const std::vector<Schema> list = {
      {"worked example", testing_support::kWorkedExample},
      {"library example", testing_support::library_source()},
      {"every type",
       "prefix t;\n"
       "struct all { char c; unsigned char uc[3]; int i; unsigned int ui; short s[2];\n"
       "  unsigned short us; long l; unsigned long ul; unsigned u; float f[4]; double d;\n"
       "  key long k0; key char k1[7]; connect empty; connect many key ui; };\n"
       "struct empty { };\n"
       "struct many { int ui; key int id; key int at; connect empty; };\n"},
      {"empty schema", "prefix e;\n"},
  };
  return list;
}

// Opens with malloc and fails the test when the image is refused.
dbd_definition* open(const std::string& image, unsigned flags = DBD_BORROW) {
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic;
  // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
  // void; the diagnostic's text is streamed so a refusal shows its reason, and callers must still
  // check the returned pointer.
  EXPECT_EQ(dbd_open_memory(image.data(), image.size(), flags, &d, &diagnostic), DBD_OK)
      << diagnostic.text;
  return d;
}

// Every accessor agrees with the decoded model: records, fields with their offsets, keys by
// number, owners along the chain, members, connections with their key fields.
void expect_matches_model(const dbd_definition* d, const dbd::Definition& model) {
  // Prefix and version are compared through view, so their lengths must match the model's strings
  // exactly.
  EXPECT_EQ(view(dbd_prefix(d)), model.prefix);
  EXPECT_EQ(view(dbd_file_version(d)), model.version);
  // These are fatal because the loops below index the model by the handle's counts; a mismatch
  // would read past the model's vectors.
  ASSERT_EQ(dbd_record_count(d), model.records.size());
  ASSERT_EQ(dbd_connection_count(d), model.connections.size());
  for (std::uint16_t n = 0; n < model.records.size(); ++n) {
    const dbd::Record& m = model.records[n];
    const dbd_record r = dbd_record_at(d, n);
    SCOPED_TRACE(m.name);
    EXPECT_EQ(view(r.name), m.name);
    // The name is also followed by a zero byte, so C callers may use data as a C string.
    EXPECT_EQ(r.name.data[r.name.length], '\0');
    EXPECT_EQ(r.number, n);
    EXPECT_EQ(r.length, m.length);
    ASSERT_EQ(r.field_count, m.fields.size());
    // Ordered by key number: it collects which fields are keys so that dbd_key_at can be checked
    // number by number, and its size must equal key_count.
    std::map<std::size_t, std::string> keys;
    for (std::uint16_t i = 0; i < m.fields.size(); ++i) {
      const dbd::Field& mf = m.fields[i];
      const dbd_field f = dbd_field_at(d, n, i);
      EXPECT_EQ(view(f.name), mf.name);
      EXPECT_EQ(f.record, n);
      EXPECT_EQ(f.index, i);
      EXPECT_EQ(f.type, mf.type);
      // The type's spelling and element size come from the format library's own type table, not
      // from the model's field.
      EXPECT_EQ(view(f.type_name), dbd::find_field_type(mf.type)->keywords);
      EXPECT_EQ(f.element_size, dbd::find_field_type(mf.type)->element_size);
      EXPECT_EQ(f.dimension, mf.dimension);
      EXPECT_EQ(f.length, mf.length);
      EXPECT_EQ(f.offset, mf.offset);
      EXPECT_EQ(f.is_key, mf.key ? 1 : 0);
      // A field that is not a key reports key number 0.
      EXPECT_EQ(f.key_number, mf.key ? mf.key_number : 0);
      if (mf.key) keys[mf.key_number] = mf.name;
    }
    ASSERT_EQ(r.key_count, keys.size());
    // Each key number must lead back to the field of that name, and the entry must carry that same
    // number.
    for (auto& [number, name] : keys) {
      const dbd_field key = dbd_key_at(d, n, static_cast<std::uint16_t>(number));
      EXPECT_EQ(view(key.name), name);
      EXPECT_EQ(key.key_number, number);
    }
    ASSERT_EQ(r.owner_count, m.owners.size());
    for (std::uint16_t i = 0; i < m.owners.size(); ++i) {
      // Owners are checked by record number in the model's order, and each connection's member is
      // the record being walked.
      const dbd_connection c = dbd_owner_at(d, n, i);
      EXPECT_EQ(c.owner, m.owners[i]);
      EXPECT_EQ(c.member, n);
    }
    ASSERT_EQ(r.member_count, m.members.size());
    for (std::uint16_t i = 0; i < m.members.size(); ++i) {
      // Members are checked by connection number rather than by record, with the walked record as
      // owner.
      const dbd_connection c = dbd_member_at(d, n, i);
      EXPECT_EQ(c.number, m.members[i]);
      EXPECT_EQ(c.owner, n);
    }
  }
  for (std::uint16_t k = 0; k < model.connections.size(); ++k) {
    const dbd::Connection& m = model.connections[k];
    const dbd_connection c = dbd_connection_at(d, k);
    EXPECT_EQ(c.number, k);
    EXPECT_EQ(c.owner, m.owner);
    EXPECT_EQ(c.member, m.member);
    // The keyed flag mirrors whether the optional key field is present; an unkeyed connection
    // reports key field 0, and the reserved byte must read 0.
    EXPECT_EQ(c.keyed, m.key_field ? 1 : 0);
    EXPECT_EQ(c.key_field, m.key_field.value_or(0));
    EXPECT_EQ(c.reserved, 0);
  }
}

TEST(Library, EveryAccessorAgreesWithTheDecodedDefinition) {
  for (const Schema& s : schemas()) {
    SCOPED_TRACE(s.name);
    const std::string image = compile(s.source);
    const dbd::DecodedDefinition model = dbd::decode_definition(image);
    // Fatal because the model is dereferenced below; a schema the format library cannot decode
    // makes the comparison meaningless.
    ASSERT_TRUE(model.definition.has_value());
    for (unsigned flags : {DBD_BORROW, DBD_COPY}) {
      dbd_definition* d = open(image, flags);
      ASSERT_NE(d, nullptr);
      expect_matches_model(d, *model.definition);
      // Both ways the handle reports the caller's size and exactly the caller's bytes.
      EXPECT_EQ(dbd_image_size(d), image.size());
      EXPECT_EQ(std::memcmp(dbd_image(d), image.data(), image.size()), 0);
      // Borrowed, the handle reads the caller's bytes; copied, bytes of its own.
      EXPECT_EQ(dbd_image(d) == image.data(), flags == DBD_BORROW);
      dbd_close(d);
    }
  }
}

// A copied image stays readable after the caller's bytes are gone.
TEST(Library, ACopiedImageOutlivesTheCallersBytes) {
  const std::string source = testing_support::library_source();
  // The model comes from a separate compile, so it does not depend on the bytes that are destroyed
  // below.
  const dbd::Definition model = *dbd::decode_definition(compile(source)).definition;
  auto* bytes = new std::string(compile(source));
  dbd_definition* d = open(*bytes, DBD_COPY);
  // Overwritten before deletion, so a handle still reading these bytes would see 0xff rather than
  // stale but correct values.
  std::fill(bytes->begin(), bytes->end(), '\xff');
  delete bytes;
  expect_matches_model(d, model);
  dbd_close(d);
}

// Past every end, and with no handle at all, each accessor gives its empty value.
TEST(Library, EveryAccessorIsTotal) {
  const std::string image = compile(testing_support::kWorkedExample);
  dbd_definition* d = open(image);
  // Runs once with the real handle and once with none; each must give the same empty answers.
  for (const dbd_definition* handle :
       {static_cast<const dbd_definition*>(d), static_cast<const dbd_definition*>(nullptr)}) {
    // The first record number out of range; with no handle the count is 0, so record 0 is out of
    // range too.
    const std::uint16_t past = dbd_record_count(handle);
    const dbd_record r = dbd_record_at(handle, past);
    EXPECT_EQ(r.name.length, 0u);
    EXPECT_STREQ(r.name.data, "");
    // The five counts are summed and compared with 0, checking them all at once.
    EXPECT_EQ(r.field_count + r.owner_count + r.member_count + r.length + r.key_count, 0);
    // With the real handle, record 0 is valid, so only the index 0xFFFF is out of range; past and
    // 0xFFFF put the record itself out of range.
    for (std::uint16_t record : {std::uint16_t{0}, past, std::uint16_t{0xFFFF}}) {
      const dbd_field f = dbd_field_at(handle, record, 0xFFFF);
      EXPECT_EQ(f.name.length + f.type_name.length, 0u);
      EXPECT_EQ(f.length + f.offset + f.dimension + f.type, 0);
      EXPECT_EQ(dbd_key_at(handle, record, 0xFFFF).name.length, 0u);
      EXPECT_EQ(dbd_owner_at(handle, record, 0xFFFF).owner, 0);
      EXPECT_EQ(dbd_member_at(handle, record, 0xFFFF).member, 0);
    }
    EXPECT_EQ(dbd_connection_at(handle, 0xFFFF).owner + dbd_connection_at(handle, 0xFFFF).member,
              0);
    uint16_t found = 77;
    EXPECT_EQ(dbd_find_record(handle, "nothing", 7, &found), 0);
    EXPECT_EQ(dbd_find_field(handle, past, "amount", 6, &found), 0);
    EXPECT_EQ(found, 77);
  }
  EXPECT_EQ(dbd_record_count(nullptr), 0);
  EXPECT_EQ(dbd_connection_count(nullptr), 0);
  EXPECT_EQ(dbd_prefix(nullptr).length + dbd_file_version(nullptr).length, 0u);
  EXPECT_EQ(dbd_image(nullptr), nullptr);
  EXPECT_EQ(dbd_image_size(nullptr), 0u);
  dbd_close(d);
  dbd_close(nullptr);
}

// Every record and field is found by its name, byte for byte; near misses are not.
TEST(Library, LookUpByName) {
  const std::string image = compile(testing_support::library_source());
  dbd_definition* d = open(image);
  // Every record's name, used below to skip a near miss that is in fact another record's real
  // name.
  std::set<std::string> names;
  for (std::uint16_t n = 0; n < dbd_record_count(d); ++n)
    names.insert(view(dbd_record_at(d, n).name));
  // The library example must hold enough records for the near misses to mean something.
  ASSERT_GT(names.size(), 5u);
  for (std::uint16_t n = 0; n < dbd_record_count(d); ++n) {
    const dbd_record r = dbd_record_at(d, n);
    uint16_t found = 0xFFFF;
    // The name is passed with its length, so the look-up cannot rely on the terminator.
    ASSERT_EQ(dbd_find_record(d, r.name.data, r.name.length, &found), 1) << view(r.name);
    EXPECT_EQ(found, n);
    for (std::uint16_t i = 0; i < r.field_count; ++i) {
      const dbd_field f = dbd_field_at(d, n, i);
      ASSERT_EQ(dbd_find_field(d, n, f.name.data, f.name.length, &found), 1);
      // The check goes by the name found at the returned index, not by index equality.
      EXPECT_EQ(view(dbd_field_at(d, n, found).name), view(f.name));
    }
    // The name cut short, one byte longer, and in capitals.
    std::string name = view(r.name), upper = name;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For a one-letter name, the shortened miss is the empty string; for a name without lowercase
    // letters, the capitals equal the name and are skipped below.
    for (const std::string& miss : {name.substr(0, name.size() - 1), name + "x", upper}) {
      if (miss != name && !names.count(miss)) {
        // A null output pointer is accepted when only the verdict is wanted.
        EXPECT_EQ(dbd_find_record(d, miss.data(), miss.size(), nullptr), 0) << miss;
      }
    }
  }
  // A null name is simply not found, whether its length is 0 or not.
  EXPECT_EQ(dbd_find_record(d, nullptr, 0, nullptr), 0);
  EXPECT_EQ(dbd_find_record(d, nullptr, 3, nullptr), 0);
  EXPECT_EQ(dbd_find_field(d, 0, nullptr, 3, nullptr), 0);
  dbd_close(d);
}

// A damaged image: what each refusal names, against the checker's own finding.
struct Damage {
  const char* what;
  // The byte offset in the image that is overwritten with value.
  std::size_t at;  // the byte set
  std::uint8_t value;
  const char* rule;
  const char* table;
  std::size_t entry;
};

TEST(Library, ARefusalNamesTheRuleTheTableTheEntryAndTheOffset) {
  // The worked example: 3 records from 128, 2 owner entries from 266, 2 member entries from
  // 274, 5 fields from 290, 490 bytes in all.
  const std::string image = compile(testing_support::kWorkedExample);
  // The layout turns the header's counts into the offset of each table's entries, so the damaged
  // bytes below follow the compiled image.
  const dbd::Layout layout =
      dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data())));
  const Damage table[] = {
      {"banner", 0, 'X', "banner", "header", 0},
      {"reserved header byte", dbd::header_at::reserved + 3, 1, "reserved", "header", 0},
      {"second record's name", layout.record_entry(1) + dbd::record_at::name, '{', "name", "record",
       1},
      {"owner record beyond", layout.owner_entry(1) + dbd::owner_at::owner_record, 9,
       "record-number", "owner", 1},
      {"member flags", layout.member_entry(0) + dbd::member_at::flags, 0x80, "member-flags",
       "member", 0},
      {"field type", layout.field_entry(4) + dbd::field_at::type, 0x03, "type", "field", 4},
  };
  for (const Damage& damage : table) {
    SCOPED_TRACE(damage.what);
    // A fresh copy each round, so each refusal comes from one damaged byte only.
    std::string bad = image;
    bad[damage.at] = static_cast<char>(damage.value);
    dbd_definition* d = reinterpret_cast<dbd_definition*>(&bad);  // must be cleared
    dbd_diagnostic diagnostic;
    ASSERT_EQ(dbd_open_memory(bad.data(), bad.size(), DBD_BORROW, &d, &diagnostic), DBD_INVALID);
    EXPECT_EQ(d, nullptr);
    // The checker's first finding for the same bytes is the reference for the offset and the text.
    const dbd::Violation expected = dbd::check_definition(bad, 1).at(0);
    EXPECT_EQ(diagnostic.status, DBD_INVALID);
    EXPECT_STREQ(diagnostic.rule, damage.rule);
    EXPECT_STREQ(diagnostic.table, damage.table);
    EXPECT_EQ(diagnostic.entry, damage.entry);
    EXPECT_EQ(diagnostic.offset, expected.offset);
    EXPECT_EQ(diagnostic.text, expected.text());
    // Error number 0 marks a refusal of the format, not an error from the system.
    EXPECT_EQ(diagnostic.error_number, 0);
  }
  // Too short for its counts: the fault lies at the end, past every entry.
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic;
  // One byte short: the counts ask for 490 bytes, so the fault lies at offset 489, within the last
  // field entry.
  ASSERT_EQ(dbd_open_memory(image.data(), image.size() - 1, DBD_BORROW, &d, &diagnostic),
            DBD_INVALID);
  EXPECT_STREQ(diagnostic.rule, "length");
  EXPECT_STREQ(diagnostic.table, "field");
  EXPECT_EQ(diagnostic.offset, image.size() - 1);
  // One byte too many: the fault is in the "end" table at offset 490, just past the last entry.
  std::string longer = image + '\0';
  ASSERT_EQ(dbd_open_memory(longer.data(), longer.size(), DBD_BORROW, &d, &diagnostic),
            DBD_INVALID);
  EXPECT_STREQ(diagnostic.table, "end");
  EXPECT_EQ(diagnostic.offset, image.size());
  // Ten bytes cannot hold a header, so the length rule fails in the header.
  ASSERT_EQ(dbd_open_memory(image.data(), 10, DBD_BORROW, &d, &diagnostic), DBD_INVALID);
  EXPECT_STREQ(diagnostic.table, "header");
  EXPECT_STREQ(diagnostic.rule, "length");
}

// dbd_check_memory lists what DBDTOOL check lists, in its order, up to the room given.
TEST(Library, CheckListsEveryFinding) {
  std::string bad = compile(testing_support::library_source());
  const dbd::Layout layout =
      dbd::Layout::of(dbd::decode_header(reinterpret_cast<const std::uint8_t*>(bad.data())));
  // Five bytes are set to 0x7f: the banner's first byte, a reserved header byte, the third
  // record's name, the second field's type, and the eighth field's name.
  for (std::size_t at :
       {std::size_t{0}, dbd::header_at::reserved + 1, layout.record_entry(2) + dbd::record_at::name,
        layout.field_entry(1) + dbd::field_at::type, layout.field_entry(7) + dbd::field_at::name})
    bad[at] = '\x7f';
  const std::vector<dbd::Violation> expected = dbd::check_definition(bad, 100);
  // At least one finding for each damaged byte.
  ASSERT_GE(expected.size(), 5u);
  std::vector<dbd_diagnostic> findings(100);
  std::size_t found = 0;
  ASSERT_EQ(dbd_check_memory(bad.data(), bad.size(), findings.data(), findings.size(), &found),
            DBD_INVALID);
  ASSERT_EQ(found, expected.size());
  for (std::size_t i = 0; i < found; ++i)
    EXPECT_EQ(findings[i].text, expected[i].text());
  // Room for two: the first two.
  ASSERT_EQ(dbd_check_memory(bad.data(), bad.size(), findings.data(), 2, &found), DBD_INVALID);
  EXPECT_EQ(found, 2u);
  // No room: the verdict alone.
  ASSERT_EQ(dbd_check_memory(bad.data(), bad.size(), nullptr, 0, &found), DBD_INVALID);
  EXPECT_EQ(found, 0u);
  const std::string good = compile(testing_support::library_source());
  ASSERT_EQ(dbd_check_memory(good.data(), good.size(), findings.data(), 100, &found), DBD_OK);
  EXPECT_EQ(found, 0u);
  // Room for findings with no list, no bytes with a nonzero size, and no count pointer are all
  // wrong calls.
  EXPECT_EQ(dbd_check_memory(good.data(), good.size(), nullptr, 1, &found), DBD_BAD_ARGUMENT);
  EXPECT_EQ(dbd_check_memory(nullptr, 1, findings.data(), 1, &found), DBD_BAD_ARGUMENT);
  EXPECT_EQ(dbd_check_memory(good.data(), good.size(), findings.data(), 1, nullptr),
            DBD_BAD_ARGUMENT);
}

// Wrong calls are refused with DBD_BAD_ARGUMENT and a diagnostic that says so.
TEST(Library, WrongCallsAreRefused) {
  const std::string image = compile(testing_support::kWorkedExample);
  std::vector<unsigned char> storage(dbd_storage_size(image.data(), image.size(), DBD_COPY));
  dbd_definition* d = nullptr;
  dbd_diagnostic diagnostic;
  struct Call {
    const char* what;
    dbd_status status;
  };
  // The initialisers run in order, so the diagnostic holds what the last call given one, "file:
  // unknown flag", wrote.
  const Call calls[] = {
      {"no handle", dbd_open_memory(image.data(), image.size(), 0, nullptr, &diagnostic)},
      {"no bytes", dbd_open_memory(nullptr, 5, 0, &d, &diagnostic)},
      {"unknown flag", dbd_open_memory(image.data(), image.size(), 4, &d, &diagnostic)},
      {"no storage", dbd_open_memory_in(image.data(), image.size(), 0, nullptr, 100, &d, nullptr)},
      {"file: no path", dbd_open_file(nullptr, 0, nullptr, &d, &diagnostic)},
      {"file: no handle", dbd_open_file("x.dbd", 0, nullptr, nullptr, &diagnostic)},
      {"file: unknown flag", dbd_open_file("x.dbd", 2, nullptr, &d, &diagnostic)},
  };
  for (const Call& call : calls) {
    EXPECT_EQ(call.status, DBD_BAD_ARGUMENT) << call.what;
  }
  EXPECT_EQ(diagnostic.status, DBD_BAD_ARGUMENT);
  EXPECT_STREQ(diagnostic.rule, "");
  EXPECT_STREQ(diagnostic.text, dbd_status_text(DBD_BAD_ARGUMENT));
  // An empty image is no wrong call, only an unsound file.
  EXPECT_EQ(dbd_open_memory(nullptr, 0, 0, &d, &diagnostic), DBD_INVALID);
  EXPECT_STREQ(diagnostic.rule, "length");
}

TEST(Library, StatusTexts) {
  const dbd_status all[] = {DBD_OK,        DBD_INVALID,           DBD_BAD_ARGUMENT,
                            DBD_NO_MEMORY, DBD_STORAGE_TOO_SMALL, DBD_IO_ERROR,
                            DBD_TOO_LARGE};
  std::map<std::string, dbd_status> seen;
  // emplace fails on a text already seen, so each status must have its own text.
  for (dbd_status s : all)
    EXPECT_TRUE(seen.emplace(dbd_status_text(s), s).second) << dbd_status_text(s);
  // A value outside the enumeration still gets a fixed text rather than none.
  EXPECT_STREQ(dbd_status_text(static_cast<dbd_status>(99)), "unknown status");
}

TEST(Library, Versions) {
  // The number packs two decimal digits each for minor and patch; for example, 1.2.3 gives 10203.
  EXPECT_EQ(dbd_version_number(), static_cast<unsigned long>(DBD_VERSION_NUMBER));
  EXPECT_EQ(DBD_VERSION_NUMBER,
            DBD_VERSION_MAJOR * 10000 + DBD_VERSION_MINOR * 100 + DBD_VERSION_PATCH);
  EXPECT_STREQ(dbd_format_version(), DBD_FORMAT_VERSION);
  // The header's format version must equal the one the format library writes.
  EXPECT_EQ(std::string(DBD_FORMAT_VERSION), dbd::DB_VERSION);
}

}  // namespace
