// The language's numbered errors and warnings: the two catalogues, the limit on errors, and
// the reporter through which every phase of the analysis records a diagnostic as a value.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddl/analysis.h"

namespace ddl {

struct CatalogueEntry {
  int code;
  std::string_view text;
};

// The compiler stops at the error after this many.
inline constexpr int MAX_ERRORS = 50;

inline constexpr CatalogueEntry ERROR_CATALOGUE[] = {
    {100, "unexpected end of file"},
    {101, "unexpected token"},
    {102, "expecting semicolon"},
    {103, "expecting \"struct\" key word"},
    {104, "expecting identifier"},
    {105, "expecting '{'"},
    {106, "constant too big"},
    {107, "structure already defined"},
    {108, "invalid constant"},
    {109, "maximum size of a constant is 65535"},
    {110, "maximum size of a field is 65535"},
    {111, "maximum size of a record is 65535"},
    {112, "connection already made to"},
    {113, "record does not exist"},
    {114, "cannot connect structure to itself"},
    {115, "connect key field not found"},
};

inline constexpr CatalogueEntry WARNING_CATALOGUE[] = {
    {100, "\"prefix\" not defined, assuming \"test\""},
    {101, "prefix too long, truncating to"},
    {102, "identifier too long"},
    {103, "name is not a C identifier"},
};

// Both catalogues run from code 100 without a gap, so a code finds its entry by subtraction.
template <std::size_t N>
constexpr bool dense_from_100(const CatalogueEntry (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].code != 100 + static_cast<int>(i)) return false;
  return true;
}
static_assert(std::size(ERROR_CATALOGUE) == 16 && dense_from_100(ERROR_CATALOGUE));
static_assert(std::size(WARNING_CATALOGUE) == 4 && dense_from_100(WARNING_CATALOGUE));

enum ErrorCode : int {
  ERR_END_OF_FILE = 100,
  ERR_UNEXPECTED_TOKEN = 101,
  ERR_EXPECTING_SEMICOLON = 102,
  ERR_EXPECTING_STRUCT = 103,
  ERR_EXPECTING_IDENTIFIER = 104,
  ERR_EXPECTING_LBRACE = 105,
  ERR_CONSTANT_TOO_BIG = 106,
  ERR_STRUCTURE_DEFINED = 107,
  ERR_INVALID_CONSTANT = 108,
  ERR_CONSTANT_SIZE = 109,
  ERR_FIELD_SIZE = 110,
  ERR_RECORD_SIZE = 111,
  ERR_CONNECTION_MADE = 112,
  ERR_NO_SUCH_RECORD = 113,
  ERR_SELF_CONNECTION = 114,
  ERR_KEY_FIELD_NOT_FOUND = 115,
};
enum WarningCode : int {
  WARN_NO_PREFIX = 100,
  WARN_PREFIX_TOO_LONG = 101,
  WARN_IDENTIFIER_TOO_LONG = 102,
  WARN_NOT_C_IDENTIFIER = 103,
};

// The texts of the fatal lines the analysis can end in.
inline constexpr std::string_view TOO_MANY_ERRORS =
    "maximum number of errors exceeded, stop compilation";
inline constexpr std::string_view OUT_OF_MEMORY = "insufficient memory";

// Records diagnostics into an analysis. `line_at` is the offset whose line the compiler
// prints: the token it had just read when it met the condition.
class Reporter {
 public:
  explicit Reporter(Analysis& analysis) : a_(analysis) {}

  // Counts the error; the 51st also records the fatal line after which the compiler stops.
  void error(int code, Span span, std::uint32_t line_at,
             std::optional<std::string_view> quoted = std::nullopt, bool stops = false);
  void warning(int code, Span span, std::uint32_t line_at,
               std::optional<std::string_view> quoted = std::nullopt);
  // "Fatal Error : text"; the compiler stops there.
  void fatal(std::string_view text, Span span);

  // An error for a person, in words of its own beside the catalogue's number, with its notes
  // and fixes; counted as every error is.
  void explained(int code, std::string text, Span span, std::vector<Note> notes = {},
                 std::vector<Fix> fixes = {});

  // A warning for a person, about what the compiler accepts but a person most likely did not
  // mean; it has no number.
  void suspicion(std::string text, Span span, std::vector<Fix> fixes = {});

  // The diagnostic recorded last, for a person's notes and fixes to be added to it.
  Diagnostic& last() { return a_.diagnostics.back(); }
  // Whether the analysis is for a person.
  bool for_person() const { return a_.audience == Audience::person; }

 private:
  // The diagnostic recorded, or nothing when the analysis's limit keeps no more (it is then
  // only counted).
  Diagnostic* add(Severity severity, int code, std::string_view text, Span span,
                  std::uint32_t line_at, std::optional<std::string_view> quoted);
  // A diagnostic about `span` with its positions, printed on the line the span begins on.
  Diagnostic placed(Severity severity, int code, Span span) const;
  bool keeps_more() const;
  Analysis& a_;
};

// The one name among candidates that is close to a word a person wrote: the same but for case,
// or one or two letters off (a letter left out, added, changed, or two swapped; one only in a
// word of three or four letters, none in a shorter one). Two candidates equally close are no
// suggestion.
class Suggestion {
 public:
  explicit Suggestion(std::string_view word) : word_(word) {}
  void consider(std::string_view candidate);
  // Empty when no candidate is close, or two are equally so.
  std::string_view best() const { return tied_ ? std::string_view() : best_; }

 private:
  std::string_view word_;
  std::string_view best_;
  int distance_ = 3;
  bool tied_ = false;
};

// The words of a person's suggestion: ` (did you mean "NAME"?)`, or nothing.
std::string did_you_mean(std::string_view suggestion);

}  // namespace ddl
