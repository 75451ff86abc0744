// The keywords of C and C++ and the naming rules of a C header.
#include "dbdtool/c_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace dbdtool {

namespace {

// The keywords of C (C11, and those C23 added) and of C++ (C++20, with the alternative
// spellings of operators, which are keywords there too). A header meant for both languages
// can use none of them as a name.
constexpr std::string_view C_KEYWORDS[] = {"_Alignas",
                                           "_Alignof",
                                           "_Atomic",
                                           "_BitInt",
                                           "_Bool",
                                           "_Complex",
                                           "_Decimal128",
                                           "_Decimal32",
                                           "_Decimal64",
                                           "_Generic",
                                           "_Imaginary",
                                           "_Noreturn",
                                           "_Static_assert",
                                           "_Thread_local",
                                           "alignas",
                                           "alignof",
                                           "auto",
                                           "bool",
                                           "break",
                                           "case",
                                           "char",
                                           "const",
                                           "constexpr",
                                           "continue",
                                           "default",
                                           "do",
                                           "double",
                                           "else",
                                           "enum",
                                           "extern",
                                           "false",
                                           "float",
                                           "for",
                                           "goto",
                                           "if",
                                           "inline",
                                           "int",
                                           "long",
                                           "nullptr",
                                           "register",
                                           "restrict",
                                           "return",
                                           "short",
                                           "signed",
                                           "sizeof",
                                           "static",
                                           "static_assert",
                                           "struct",
                                           "switch",
                                           "thread_local",
                                           "true",
                                           "typedef",
                                           "typeof",
                                           "typeof_unqual",
                                           "union",
                                           "unsigned",
                                           "void",
                                           "volatile",
                                           "while"};
constexpr std::string_view CPP_KEYWORDS[] = {"alignas",       "alignof",     "and",
                                             "and_eq",        "asm",         "auto",
                                             "bitand",        "bitor",       "bool",
                                             "break",         "case",        "catch",
                                             "char",          "char16_t",    "char32_t",
                                             "char8_t",       "class",       "co_await",
                                             "co_return",     "co_yield",    "compl",
                                             "concept",       "const",       "const_cast",
                                             "consteval",     "constexpr",   "constinit",
                                             "continue",      "decltype",    "default",
                                             "delete",        "do",          "double",
                                             "dynamic_cast",  "else",        "enum",
                                             "explicit",      "export",      "extern",
                                             "false",         "float",       "for",
                                             "friend",        "goto",        "if",
                                             "inline",        "int",         "long",
                                             "mutable",       "namespace",   "new",
                                             "noexcept",      "not",         "not_eq",
                                             "nullptr",       "operator",    "or",
                                             "or_eq",         "private",     "protected",
                                             "public",        "register",    "reinterpret_cast",
                                             "requires",      "return",      "short",
                                             "signed",        "sizeof",      "static",
                                             "static_assert", "static_cast", "struct",
                                             "switch",        "template",    "this",
                                             "thread_local",  "throw",       "true",
                                             "try",           "typedef",     "typeid",
                                             "typename",      "union",       "unsigned",
                                             "using",         "virtual",     "void",
                                             "volatile",      "wchar_t",     "while",
                                             "xor",           "xor_eq"};

// Sorted, so that a name is looked up by binary search.
template <std::size_t N>
constexpr bool sorted(const std::string_view (&words)[N]) {
  return std::is_sorted(std::begin(words), std::end(words));
}
static_assert(sorted(C_KEYWORDS) && sorted(CPP_KEYWORDS));

template <std::size_t N>
bool listed(const std::string_view (&words)[N], std::string_view name) {
  return std::binary_search(std::begin(words), std::end(words), name);
}

// Macros GNU C and C++ compilers predefine in their GNU modes (-std=gnu11, -std=gnu++17 and
// the default modes), on Linux and on 32-bit x86.
constexpr std::string_view PREDEFINED_MACROS[] = {"i386", "linux", "unix"};
static_assert(sorted(PREDEFINED_MACROS));

// The names <stddef.h> declares, and wchar_t, which C++ keeps as a keyword.
constexpr std::string_view STDDEF_NAMES[] = {"NULL",      "max_align_t", "offsetof",
                                             "ptrdiff_t", "size_t",      "wchar_t"};
static_assert(sorted(STDDEF_NAMES));

// The words of the four lists above, one bit for each that a hash of its length and of its
// first and last bytes picks. Most names find their bit clear, and that one lookup spares
// them every search: the language server asks this of every name of a source on every change.
class ListedWords {
 public:
  constexpr ListedWords() {
    for (std::string_view word : C_KEYWORDS)
      mark(word);
    for (std::string_view word : CPP_KEYWORDS)
      mark(word);
    for (std::string_view word : PREDEFINED_MACROS)
      mark(word);
    for (std::string_view word : STDDEF_NAMES)
      mark(word);
  }
  // False when no list holds the name; true when one may.
  constexpr bool may_hold(std::string_view name) const {
    if (name.empty()) return false;
    const std::size_t bit = slot(name);
    return (bits_[bit / 64] >> (bit % 64) & 1) != 0;
  }

 private:
  static constexpr std::size_t kBits = 1 << 14;
  static constexpr std::size_t slot(std::string_view word) {
    return (static_cast<unsigned char>(word.front()) * 7919u +
            static_cast<unsigned char>(word.back()) * 131u + word.size()) %
           kBits;
  }
  constexpr void mark(std::string_view word) {
    const std::size_t bit = slot(word);
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  std::uint64_t bits_[kBits / 64] = {};
};
constexpr ListedWords LISTED;
static_assert(LISTED.may_hold("while") && LISTED.may_hold("_Bool") && LISTED.may_hold("xor_eq") &&
              LISTED.may_hold("linux") && LISTED.may_hold("size_t"));
static_assert(!LISTED.may_hold("value") && !LISTED.may_hold("qty") && !LISTED.may_hold("r1") &&
              !LISTED.may_hold("name") && !LISTED.may_hold("id"));

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Names C and C++ keep for the compiler and its library: two leading underscores, or an
// underscore and a capital (__STDC__, __cplusplus, _Pragma).
bool is_reserved(std::string_view name) {
  return name.size() > 1 && name[0] == '_' &&
         (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
}

// The identifiers <stddef.h> and <stdint.h> declare or define, and those C reserves for
// <stdint.h>: the types intN_t, uintN_t and their kin; the macros whose names begin with INT
// or UINT and end with _MAX, _MIN, _WIDTH or _C; and the limits of the other integer types of
// those headers (SIZE_MAX, PTRDIFF_WIDTH, ...), which glibc defines under _GNU_SOURCE and C23.
bool from_standard_headers(std::string_view name) {
  if (LISTED.may_hold(name) && listed(STDDEF_NAMES, name)) return true;
  // The last byte tells the two families apart, and rules out most names before any compare.
  const char last = name.empty() ? '\0' : name.back();
  if (last == 't')
    return (starts_with(name, "int") || starts_with(name, "uint")) && ends_with(name, "_t");
  if (last != 'X' && last != 'N' && last != 'H' && last != 'C') return false;
  bool limit = false;
  for (std::string_view suffix : {"_MAX", "_MIN", "_WIDTH", "_C"})
    limit |= ends_with(name, suffix);
  if (!limit) return false;
  if (starts_with(name, "INT") || starts_with(name, "UINT")) return true;
  const std::string_view stem = name.substr(0, name.rfind('_'));
  for (std::string_view type : {"PTRDIFF", "SIG_ATOMIC", "SIZE", "WCHAR", "WINT"})
    if (stem == type) return true;
  return false;
}

// What each byte can be in an identifier: 2 a letter or '_', 1 a digit, 0 neither.
constexpr std::array<std::uint8_t, 256> make_identifier_bytes() {
  std::array<std::uint8_t, 256> bytes{};
  for (int c = 0; c < 256; ++c)
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ? 2
               : c >= '0' && c <= '9'                                       ? 1
                                                                            : 0;
  return bytes;
}
constexpr std::array<std::uint8_t, 256> IDENTIFIER_BYTE = make_identifier_bytes();
static_assert(IDENTIFIER_BYTE['_'] == 2 && IDENTIFIER_BYTE['z'] == 2 && IDENTIFIER_BYTE['0'] == 1 &&
              IDENTIFIER_BYTE['$'] == 0 && IDENTIFIER_BYTE[0xE9] == 0);

}  // namespace

bool is_c_identifier(std::string_view name) {
  if (name.empty() || IDENTIFIER_BYTE[static_cast<unsigned char>(name[0])] != 2) return false;
  for (char c : name)
    if (IDENTIFIER_BYTE[static_cast<unsigned char>(c)] == 0) return false;
  return true;
}

std::optional<std::string> name_unusable(std::string_view name, const TakenBy& taken) {
  if (!is_c_identifier(name)) return "not a C identifier";
  const bool may_be_listed = LISTED.may_hold(name);
  const bool c = may_be_listed && listed(C_KEYWORDS, name);
  const bool cpp = may_be_listed && listed(CPP_KEYWORDS, name);
  if (c && cpp) return "a keyword of C and C++";
  if (c) return "a keyword of C";
  if (cpp) return "a keyword of C++";
  if (is_reserved(name))
    return "reserved to the compiler and its library (two leading underscores, or an "
           "underscore and a capital)";
  if (may_be_listed && listed(PREDEFINED_MACROS, name))
    return "a macro GNU C and C++ compilers predefine";
  if (from_standard_headers(name)) return "a name <stddef.h> or <stdint.h> declares or defines";
  return taken(name);
}

std::vector<NameProblem> find_name_problems(const Definition& definition, const TakenBy& taken) {
  std::vector<NameProblem> problems;
  for (std::size_t n = 0; n < definition.records.size(); ++n) {
    const Record& record = definition.records[n];
    if (auto why = name_unusable(record.name, taken)) problems.push_back({n, std::nullopt, *why});
    std::map<std::string_view, std::size_t> first_of;
    for (std::size_t f = 0; f < record.fields.size(); ++f) {
      const std::string& name = record.fields[f].name;
      auto [first, inserted] = first_of.emplace(name, f);
      if (!inserted)
        problems.push_back({n, f, "repeats the name of field " + std::to_string(first->second)});
      else if (auto why = name_unusable(name, taken))
        problems.push_back({n, f, *why});
    }
  }
  return problems;
}

std::string describe(const Definition& definition, const NameProblem& problem) {
  const Record& record = definition.records[problem.record];
  std::string text = "record \"" + printable(record.name) + "\"";
  if (problem.field)
    text += ", field " + std::to_string(*problem.field) + " \"" +
            printable(record.fields[*problem.field].name) + "\"";
  return text + ": " + problem.reason;
}

}  // namespace dbdtool
