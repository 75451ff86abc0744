// The scanner: bytes in, tokens out. It reads the source in place up to its end marker and
// appends one Lexeme per token, comments included, then TK_EOF at the marker. It reports
// nothing itself: what it notices about a token (a cut word, a comment without end) is a flag
// on that token, and the parser turns it into a diagnostic when it reads the token.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ddl/token.h"

namespace ddl {

// `source` must end with END_MARKER; scanning stops at the first marker in it. Returns the
// offset of that marker, which is also the offset of the TK_EOF token appended last. Every
// token but TK_EOF covers at least one byte, and the tokens follow each other in the source.
// Nothing past the last byte of `source` is read.
std::uint32_t scan(std::string_view source, TokenList& tokens);

// The same scanner with its blocks of bytes classified one byte at a time, as `scan` does on
// a machine without SSE2; tests hold the two to the same tokens.
std::uint32_t scan_portable(std::string_view source, TokenList& tokens);

// The token a text reads as when it reads as exactly one token other than a comment, with
// nothing before or after it but blanks; nothing otherwise. The text need not end with
// END_MARKER. For a program that writes names into a source and must know they read back.
std::optional<Lexeme> single_token(std::string_view text);

}  // namespace ddl
