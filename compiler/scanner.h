// The scanner: turns the loaded source into tokens, one per call. It skips blanks and
// comments, counts lines, and sorts every word into a keyword, a constant or an identifier.
// It never prints by itself; the few conditions it meets go to the diagnostics.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "io/file_io.h"

namespace schemac {

// Token kinds. The numbers are the ones the statement templates are written in.
enum Token : std::uint16_t {
  TK_NONE = 0,  // no token: ends a statement template
  TK_LBRACE = 1,
  TK_RBRACE = 2,
  TK_LBRACKET = 3,
  TK_RBRACKET = 4,
  TK_SEMICOLON = 5,
  TK_EOF = 6,
  TK_IDENT = 7,
  TK_CONSTANT = 8,
  TK_PREFIX = 9,
  TK_CONNECT = 10,
  TK_KEY = 11,
  TK_STRUCT = 12,
  TK_UNSIGNED = 13,
  TK_CHAR = 14,
  TK_INT = 15,
  TK_SHORT = 16,
  TK_LONG = 17,
  TK_FLOAT = 18,
  TK_DOUBLE = 19,
  // A byte that can begin no token: a '/' that opens no comment, or a word byte directly
  // followed by '*'. It comes back as a one-byte token that no statement accepts.
  TK_STRAY = 20,
};

// A keyword's kind is its index here plus TK_PREFIX.
inline constexpr std::string_view KEYWORDS[] = {"prefix",   "connect", "key",   "struct",
                                                "unsigned", "char",    "int",   "short",
                                                "long",     "float",   "double"};
static_assert(std::size(KEYWORDS) == TK_DOUBLE - TK_PREFIX + 1);

inline constexpr char END_MARKER = 0x1A;
inline constexpr std::size_t MAX_CONSTANT_LENGTH = 10;
inline constexpr std::size_t MAX_IDENTIFIER_LENGTH = 31;

// The whole source in memory, its bytes as stored followed by the end marker.
struct SourceBuffer {
  io::Bytes bytes;  // the source's bytes and one more, END_MARKER

  static SourceBuffer from_text(std::string_view text) {
    SourceBuffer source;
    source.bytes = io::Bytes(text.size() + 1);
    std::copy(text.begin(), text.end(), source.bytes.data());
    source.bytes.data()[text.size()] = END_MARKER;
    return source;
  }
};

class Scanner {
 public:
  // The source must end with END_MARKER; it has to outlive the scanner.
  Scanner(const SourceBuffer& source, Diagnostics& diagnostics);

  // Returns the next token and leaves its text in text(). At the end of the source it returns
  // TK_EOF when `end_allowed`, and otherwise reports error 100 and stops the compilation.
  Token next_token(bool end_allowed);
  // Starts scanning again from the first byte, at line 1.
  void rewind_source();
  // The text of the last token other than TK_EOF: a view into the source, valid as long as
  // the source is. A cut identifier or constant is the start of its word.
  std::string_view text() const { return text_; }
  // How many bytes have been consumed so far.
  std::size_t offset() const { return static_cast<std::size_t>(position_ - start_); }

 private:
  void skip_blanks_and_lines();
  void skip_comment();
  Token scan_word();

  const char* start_;
  const char* position_;
  Diagnostics& diagnostics_;
  std::string_view text_;
};

}  // namespace schemac
