// The keywords of C and C++, the naming rules of a C header, and the header hazards found
// through a view of a schema's names.
#include "dbd/c_names.h"

#include <algorithm>
#include <cstdint>

namespace dbd {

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

// For each of `names`, the position of the first of its name (its own when it is the first).
// A record has a few fields, and they are compared with those before them; a record of many
// is sorted by name instead, so that the work stays near its size.
void find_first_of_names(std::span<const std::string_view> names, std::vector<std::uint32_t>& first,
                         std::vector<std::uint32_t>& by_name) {
  constexpr std::size_t kCompared = 16;
  const auto count = static_cast<std::uint32_t>(names.size());
  first.resize(count);
  if (count <= kCompared) {
    for (std::uint32_t i = 0; i < count; ++i) {
      first[i] = i;
      for (std::uint32_t j = 0; j < i; ++j)
        if (names[j] == names[i]) {
          first[i] = j;
          break;
        }
    }
    return;
  }
  by_name.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    by_name[i] = i;
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&names](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  for (std::uint32_t i = 0; i < count; ++i)
    first[by_name[i]] =
        i > 0 && names[by_name[i - 1]] == names[by_name[i]] ? first[by_name[i - 1]] : by_name[i];
}

std::string as_is(std::string_view name) {
  return std::string(name);
}

}  // namespace

NameFault name_fault(std::string_view name, std::span<const std::string_view> taken) {
  if (!is_c_identifier(name)) return NameFault::not_identifier;
  const bool may_be_listed = LISTED.may_hold(name);
  const bool c = may_be_listed && listed(C_KEYWORDS, name);
  const bool cpp = may_be_listed && listed(CPP_KEYWORDS, name);
  if (c && cpp) return NameFault::keyword_of_c_and_cpp;
  if (c) return NameFault::keyword_of_c;
  if (cpp) return NameFault::keyword_of_cpp;
  if (is_reserved(name)) return NameFault::reserved;
  if (may_be_listed && listed(PREDEFINED_MACROS, name)) return NameFault::predefined_macro;
  if (from_standard_headers(name)) return NameFault::standard_header;
  for (std::string_view macro : taken)
    if (name == macro) return NameFault::header_macro;
  return NameFault::none;
}

std::string_view fault_text(NameFault fault) {
  switch (fault) {
    case NameFault::none: return "";
    case NameFault::not_identifier: return "not a C identifier";
    case NameFault::keyword_of_c_and_cpp: return "a keyword of C and C++";
    case NameFault::keyword_of_c: return "a keyword of C";
    case NameFault::keyword_of_cpp: return "a keyword of C++";
    case NameFault::reserved:
      return "reserved to the compiler and its library (two leading underscores, or an "
             "underscore and a capital)";
    case NameFault::predefined_macro: return "a macro GNU C and C++ compilers predefine";
    case NameFault::standard_header: return "a name <stddef.h> or <stdint.h> declares or defines";
    case NameFault::header_macro: return "a macro the header defines";
  }
  return "";
}

std::vector<HeaderHazard> find_header_hazards(const SchemaNames& names, const HazardRules& rules,
                                              std::size_t at_most) {
  using Kind = HeaderHazard::Kind;
  std::vector<HeaderHazard> hazards;
  std::vector<std::string_view> fields;
  std::vector<std::uint32_t> first, by_name;
  const auto records = static_cast<std::uint32_t>(names.record_count());
  for (std::uint32_t r = 0; r < records && hazards.size() < at_most; ++r) {
    if (NameFault fault = name_fault(names.record_name(r), rules.taken); fault != NameFault::none)
      hazards.push_back({r, 0, 0, Kind::record_name, fault});
    fields.resize(names.field_count(r));
    if (fields.empty() && rules.empty_records) hazards.push_back({r, 0, 0, Kind::no_fields});
    for (std::size_t f = 0; f < fields.size(); ++f)
      fields[f] = names.field_name(r, f);
    find_first_of_names(fields, first, by_name);
    for (std::uint32_t position = 0; position < fields.size(); ++position) {
      if (first[position] != position) {
        hazards.push_back({r, position, first[position], Kind::repeated_field});
      } else if (NameFault fault = name_fault(fields[position], rules.taken);
                 fault != NameFault::none) {
        hazards.push_back({r, position, 0, Kind::field_name, fault});
      }
    }
  }
  if (hazards.size() > at_most) hazards.resize(at_most);
  return hazards;
}

std::string hazard_text(const SchemaNames& names, const HeaderHazard& hazard, Spelling spell) {
  using Kind = HeaderHazard::Kind;
  if (!spell) spell = as_is;
  std::string text = "record \"" + spell(names.record_name(hazard.record)) + "\"";
  if (hazard.about_field())
    text += ", field " + std::to_string(hazard.field) + " \"" +
            spell(names.field_name(hazard.record, hazard.field)) + "\"";
  text += ": ";
  switch (hazard.kind) {
    case Kind::record_name:
    case Kind::field_name: return text + std::string(fault_text(hazard.fault));
    case Kind::no_fields:
      return text +
             "no fields: SCHEMAC's header holds an empty struct, which ISO C rejects and C++ "
             "sizes at 1 byte, not 0";
    case Kind::repeated_field:
      return text + "repeats the name of field " + std::to_string(hazard.earlier);
  }
  return text;
}

}  // namespace dbd
