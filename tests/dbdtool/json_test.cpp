// DBDTOOL json: the document parses with a strict JSON reader, holds what the file holds,
// keeps its key order and escapes every byte a name may contain.
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;
using tool_test::run_on;

// A strict reader for the JSON grammar: no trailing commas, no bare control characters in
// strings, only the defined escapes, nothing after the value. Objects keep their key order.
struct Json {
  // Starts as null, and value() leaves it there for the literal null, so a missing kind and a JSON
  // null look the same.
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;  // \u escapes below 0x100 become that byte
  std::vector<Json> items;
  // An object's keys and values side by side: a pair holding Json cannot be declared while
  // Json is still incomplete, as it is inside its own definition.
  std::vector<std::string> member_keys;
  // Runs parallel to member_keys: the value at index i belongs to the key at index i.
  std::vector<Json> member_values;

  // Looks the key up linearly and returns the first match, since the reader does not refuse
  // repeated keys. A missing key throws, so a test fails instead of reading garbage.
  const Json& operator[](const std::string& key) const {
    for (std::size_t i = 0; i < member_keys.size(); ++i)
      if (member_keys[i] == key) return member_values[i];
    throw std::runtime_error("no key " + key);
  }
  // at() throws std::out_of_range for an index past the end, rather than reading past the vector.
  const Json& operator[](std::size_t i) const { return items.at(i); }
  std::vector<std::string> keys() const { return member_keys; }
  // Collects each item's text; an item that is not a string gives an empty string here.
  std::vector<std::string> strings() const {
    std::vector<std::string> out;
    for (auto& item : items)
      out.push_back(item.text);
    return out;
  }
};

// A recursive-descent reader. at_ is the only cursor, and every helper moves it forward. Only the
// helpers that skip space themselves allow whitespace before a token.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  // Checking that nothing follows the value is what refuses "[1] x" and "01". In "01" the number
  // ends after the 0, which leaves "1" behind.
  Json document() {
    Json v = value();
    space();
    if (at_ != s_.size()) fail("text after the value");
    return v;
  }

 private:
  // Adds the cursor position to the message, so a failing self-check shows where the text went
  // wrong.
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + " at " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r'))
      ++at_;
  }
  // Skips whitespace before comparing, so callers of take() and expect() need not call space()
  // first.
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected ") + c);
  }
  // Compares a literal prefix at the cursor without skipping space. value() has already skipped
  // it. "nul}" fails because its first four bytes are not "null".
  bool word(const char* w) {
    std::string_view rest(s_.data() + at_, s_.size() - at_);
    if (rest.substr(0, std::strlen(w)) != w) return false;
    at_ += std::strlen(w);
    return true;
  }
  Json value() {
    space();
    Json v;
    if (at_ >= s_.size()) fail("end of text");
    char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::object;
      // An empty object is taken before the loop; inside the loop a key must follow every comma.
      if (take('}')) return v;
      do {
        // string() does not skip whitespace itself, so the space before a key is skipped here.
        space();
        std::string key = string();
        expect(':');
        v.member_keys.push_back(key);
        // Recursion handles nesting; the key is pushed first so the two vectors stay the same
        // length.
        v.member_values.push_back(value());
      } while (take(','));
      // With a trailing comma, as in {"a": 1,}, the loop reads another key and string() fails on
      // the '}'.
      expect('}');
    } else if (c == '[') {
      ++at_;
      v.kind = Json::Kind::array;
      if (take(']')) return v;
      // With no comma between items, as in [1 2], take(',') fails and expect(']') meets the '2'.
      do
        v.items.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = string();
    } else if (word("true") || word("false")) {
      v.kind = Json::Kind::boolean;
      // c was read before word() moved the cursor, so it still holds the first letter, 't' or 'f'.
      v.boolean = c == 't';
    } else if (word("null")) {
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t start = at_;
      if (s_[at_] == '-') ++at_;
      if (at_ < s_.size() && s_[at_] == '0')
        ++at_;
      else if (at_ < s_.size() && s_[at_] >= '1' && s_[at_] <= '9')
        while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])))
          ++at_;
      else
        fail("bad number");
      v.kind = Json::Kind::number;
      // std::stod converts just the span the grammar accepted, from start to the cursor.
      v.number = std::stod(s_.substr(start, at_ - start));
    } else {
      fail("unexpected character");
    }
    return v;
  }
  // Expects the cursor on the opening quote. It returns the decoded text and leaves the cursor
  // past the closing quote.
  std::string string() {
    if (at_ >= s_.size() || s_[at_] != '"') fail("expected a string");
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return out;
      // A raw tab fails here, as in the self-check's "tab\there". Only the escaped form \t is
      // accepted.
      if (c < 0x20) fail("bare control character in a string");
      if (c >= 0x80) fail("non-ASCII byte in a string");  // the writer escapes them all
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated escape");
      char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (at_ + 4 > s_.size()) fail("short \\u escape");
          std::string hex = s_.substr(at_, 4);
          for (char h : hex)
            if (!std::isxdigit(static_cast<unsigned char>(h))) fail("bad \\u escape");
          unsigned long code = std::stoul(hex, nullptr, 16);
          if (code > 0xFF) fail("code point above 0xFF");
          out += static_cast<char>(code);
          at_ += 4;
          break;
        }
        // Any other letter after a backslash, such as \q, is refused.
        default: fail("unknown escape");
      }
    }
  }
  // A reference, so the text must outlive the reader. parse() keeps both within one
  // full-expression.
  const std::string& s_;
  std::size_t at_ = 0;
};

Json parse(const std::string& text) {
  return JsonReader(text).document();
}

// Each string breaks one rule: a trailing comma, a missing comma, a missing colon, a bare tab,
// text after the value, a misspelt null, an unknown escape, and a leading zero.
TEST(JsonReaderSelfCheck, RejectsWhatIsNotJson) {
  for (const char* bad : {"{\"a\": 1,}", "[1 2]", "{\"a\" 1}", "\"tab\there\"", "[1] x",
                          "{\"a\": nul}", "\"\\q\"", "01"})
    EXPECT_THROW(parse(bad), std::runtime_error) << bad;
  EXPECT_EQ(parse("{\"a\": [1, \"x\\u00e9\", null, true]}")["a"][1].text, "x\xe9");
}

TEST(Json, WorkedExampleHoldsEveryPartInAFixedKeyOrder) {
  TempDir dir;
  auto out = run_on(dir, "json", tool_test::worked_example());
  ASSERT_EQ(out.status, 0) << out.text;
  Json doc = parse(out.text);
  EXPECT_EQ(doc.keys(), (std::vector<std::string>{"prefix", "version", "records", "connections"}));
  EXPECT_EQ(doc["prefix"].text, "acct");
  EXPECT_EQ(doc["version"].text, "1.03");
  ASSERT_EQ(doc["records"].items.size(), 3u);

  const Json& account = doc["records"][0];
  EXPECT_EQ(account.keys(), (std::vector<std::string>{"number", "name", "length", "fields", "keys",
                                                      "owners", "members"}));
  EXPECT_EQ(account["name"].text, "account");
  // Holder's 20 chars sit at offset 0 and branch at 20, inside a 22-byte record.
  EXPECT_EQ(account["length"].number, 22);
  const Json& holder = account["fields"][0];
  EXPECT_EQ(holder.keys(), (std::vector<std::string>{"name", "type", "dimension", "length",
                                                     "offset", "key", "key_number"}));
  EXPECT_EQ(holder["name"].text, "holder");
  EXPECT_EQ(holder["type"].text, "char");
  EXPECT_EQ(holder["dimension"].number, 20);
  EXPECT_EQ(holder["length"].number, 20);
  EXPECT_EQ(holder["offset"].number, 0);
  EXPECT_TRUE(holder["key"].boolean);
  EXPECT_EQ(holder["key_number"].number, 0);
  const Json& branch = account["fields"][1];
  EXPECT_EQ(branch["type"].text, "int");
  EXPECT_EQ(branch["offset"].number, 20);
  EXPECT_FALSE(branch["key"].boolean);
  // A field that is not a key has null, not a number, for key_number.
  EXPECT_EQ(branch["key_number"].kind, Json::Kind::null);
  EXPECT_EQ(account["keys"].strings(), (std::vector<std::string>{"holder"}));
  EXPECT_TRUE(account["owners"].items.empty());
  EXPECT_EQ(account["members"].strings(), (std::vector<std::string>{"charge", "bill"}));

  const Json& charge = doc["records"][2];
  EXPECT_EQ(charge["number"].number, 2);
  EXPECT_EQ(charge["owners"].strings(), (std::vector<std::string>{"account", "bill"}));
  EXPECT_EQ(charge["fields"][1]["name"].text, "charge_no");
  EXPECT_EQ(charge["fields"][1]["offset"].number, 4);
  EXPECT_EQ(charge["keys"].strings(), (std::vector<std::string>{"charge_no"}));
  EXPECT_EQ(doc["records"][1]["members"].strings(), (std::vector<std::string>{"charge"}));

  const Json& connections = doc["connections"];
  ASSERT_EQ(connections.items.size(), 3u);
  EXPECT_EQ(connections[0].keys(),
            (std::vector<std::string>{"number", "owner", "member", "key_field"}));
  EXPECT_EQ(connections[0]["owner"].text, "account");
  EXPECT_EQ(connections[0]["member"].text, "charge");
  EXPECT_EQ(connections[0]["key_field"].text, "charge_no");
  EXPECT_EQ(connections[1]["member"].text, "bill");
  EXPECT_EQ(connections[1]["key_field"].kind, Json::Kind::null);
  EXPECT_EQ(connections[2]["owner"].text, "bill");
  EXPECT_EQ(connections[2]["member"].text, "charge");
}

// Field offsets add up to the record length, and every key list, owner list and member list
// agrees with the connections, for every record of the bundled example.
TEST(Json, LibraryExampleIsConsistentThroughout) {
  TempDir dir;
  auto out = run_on(dir, "json", tool_test::library_example());
  ASSERT_EQ(out.status, 0) << out.text;
  Json doc = parse(out.text);
  ASSERT_EQ(doc["records"].items.size(), 12u);
  // Built in connection order, so each record's owners and members lists must follow the order of
  // the connections.
  std::map<std::string, std::vector<std::string>> owners, members;
  for (const Json& c : doc["connections"].items) {
    owners[c["member"].text].push_back(c["owner"].text);
    members[c["owner"].text].push_back(c["member"].text);
  }
  for (const Json& r : doc["records"].items) {
    // Each offset must equal the sum of the lengths before it, so no padding is allowed. The total
    // must equal the record length.
    double offset = 0;
    std::vector<std::string> keys;
    for (const Json& f : r["fields"].items) {
      EXPECT_EQ(f["offset"].number, offset) << r["name"].text << "." << f["name"].text;
      offset += f["length"].number;
      if (f["key"].boolean) {
        // Keys are numbered 0, 1, 2 in field order, so each key's number is the count of keys
        // before it.
        EXPECT_EQ(f["key_number"].number, keys.size());
        keys.push_back(f["name"].text);
      }
    }
    EXPECT_EQ(offset, r["length"].number) << r["name"].text;
    EXPECT_EQ(r["keys"].strings(), keys) << r["name"].text;
    // The map's operator[] gives an empty list for a record that takes part in no connection.
    EXPECT_EQ(r["owners"].strings(), owners[r["name"].text]) << r["name"].text;
    EXPECT_EQ(r["members"].strings(), members[r["name"].text]) << r["name"].text;
  }
  EXPECT_EQ(doc["records"][11]["name"].text, "title");
  EXPECT_EQ(doc["records"][0]["name"].text, "Audit");  // upper case sorts first
}

// A name may hold quotes, backslashes and the other printable word bytes; the writer must
// escape what JSON requires. Control bytes and bytes above 0x7F are no name bytes: the
// checker refuses such a file, and so does json.
TEST(Json, EscapesQuotesAndBackslashesOfANameAndRefusesUnprintableOnes) {
  // 302 + 3 * 40 + 5 = 427, the offset the refusal messages below must name.
  const std::size_t name_at = 302 + 3 * 40 + 5;  // field 3 (branch)
  auto with_name = [&](const std::string& name) {
    std::string image = tool_test::worked_example();
    // Clears 32 bytes before copying, so no byte of the old name is left after a shorter new one.
    std::fill(image.begin() + name_at, image.begin() + name_at + 32, '\0');
    std::copy(name.begin(), name.end(), image.begin() + name_at);
    return image;
  };
  const std::string odd = "q\"\\'`~!@#$%^&*()-=+|:,.<>?";
  TempDir dir;
  auto out = run_on(dir, "json", with_name(odd));
  ASSERT_EQ(out.status, 0) << out.text;
  Json doc = parse(out.text);
  // The renamed field 3 of the file must come back, byte for byte, as account's second field.
  EXPECT_EQ(doc["records"][0]["fields"][1]["name"].text, odd);

  // A second opinion where python is at hand.
  dir.write("out.json", out.text);
  auto python = testing_support::run_program("/usr/bin/env",
                                             {"python3", "-m", "json.tool", dir.file("out.json")});
  // env exits 127 when python3 cannot be found; then this second check is skipped.
  if (python.status != 127) {
    EXPECT_EQ(python.status, 0) << python.stdout_text;
  }

  // These four names hold a control byte, DEL, bytes above 0x7F, and a space.
  for (std::string bad :
       {std::string("a\x01"), std::string("a\x7f"), std::string("\xe9t\xe9"), std::string("a b")}) {
    auto refused = run_on(dir, "json", with_name(bad));
    EXPECT_EQ(refused.status, 1) << refused.errors;
    EXPECT_NE(refused.errors.find("offset 427: name"), std::string::npos) << refused.errors;
  }
}

// The writer escapes every byte JSON requires, though only printable names reach it.
TEST(Json, StringsEscapeWhatJsonRequires) {
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"\xe9", "\"\\u00e9\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbdtool::json_string(c.text), c.json);
    // Reading each result back must give the original bytes, which ties the writer to the strict
    // reader.
    EXPECT_EQ(parse(dbdtool::json_string(c.text)).text, c.text);
  }
}

TEST(Json, RefusesADamagedFileAndNamesTheFault) {
  std::string image = tool_test::worked_example();
  // The u16 at +3 of a field is its dimension: 302 + 120 + 3 = 425, the offset the error must
  // name.
  tool_test::put_u16(image, 302 + 40 * 3 + 3, 0);  // field 3: dimension 0
  TempDir dir;
  auto out = run_on(dir, "json", image);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.text, "");
  EXPECT_NE(out.errors.find("offset 425: dimension"), std::string::npos) << out.errors;
}

}  // namespace
