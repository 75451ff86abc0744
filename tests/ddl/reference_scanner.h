// The plain scanner: one byte at a time through the class table, every word compared with
// the keyword of its length and first letter byte by byte. It is the definition the fast
// scanner in ddl/scanner.cpp is checked against, token for token.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ddl/token.h"

namespace reference_scanner {

using namespace ddl;

// Each byte has exactly one class. WORD and STAR bytes can both make up words, and a SLASH starts
// a comment only when '*' follows it.
enum ByteClass : std::uint8_t { BLANK, END, PUNCT, SLASH, WORD, STAR };

// The first pass marks each byte WORD or BLANK by is_name_byte. The punctuation, slash, star and
// end marker are set afterwards, so their classes override that pass.
constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b)
    classes[b] = dbd::is_name_byte(static_cast<unsigned char>(b)) ? WORD : BLANK;
  classes[static_cast<unsigned char>(END_MARKER)] = END;
  for (char c : {'{', '}', '[', ']', ';'})
    classes[static_cast<unsigned char>(c)] = PUNCT;
  classes['/'] = SLASH;
  classes['*'] = STAR;
  return classes;
}
inline constexpr std::array<ByteClass, 256> BYTE_CLASS = make_byte_classes();

// The cast maps bytes above 127 to indices 128 to 255 instead of negative ones.
inline ByteClass class_of(char c) {
  return BYTE_CLASS[static_cast<unsigned char>(c)];
}

inline bool is_word_byte(char c) {
  ByteClass k = class_of(c);
  return k == WORD || k == STAR;
}

inline Token punctuation_kind(char c) {
  switch (c) {
    case '{': return TK_LBRACE;
    case '}': return TK_RBRACE;
    case '[': return TK_LBRACKET;
    case ']': return TK_RBRACKET;
    default: return TK_SEMICOLON;
  }
}

inline Token lookup_keyword(std::string_view word) {
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i)
    if (KEYWORDS[i] == word) return static_cast<Token>(TK_PREFIX + i);
  return TK_NONE;
}

inline bool is_all_digits(std::string_view word) {
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

inline const char* skip_comment(const char* p, bool& unterminated) {
  p += 2;
  for (;;) {
    char c = *p;
    if (c == '*' && p[1] == '/') return p + 2;
    if (c == END_MARKER) {
      unterminated = true;
      return p;
    }
    ++p;
  }
}

// word: word bytes, each not directly followed by '*'.
inline const char* scan_word(const char* begin) {
  const char* p = begin;
  while (is_word_byte(*p) && p[1] != '*')
    ++p;
  return p;
}

// Keywords are tried first, so a keyword never becomes an identifier. A word of digits only is a
// constant, while one like "5x" becomes an identifier. Either kind gets FLAG_CUT past its maximum
// length, and length keeps the full size.
inline Lexeme sort_word(std::string_view word) {
  Lexeme token;
  token.length = static_cast<std::uint32_t>(word.size());
  if (Token keyword = lookup_keyword(word); keyword != TK_NONE) {
    token.kind = keyword;
    return token;
  }
  if (word[0] >= '0' && word[0] <= '9' && is_all_digits(word)) {
    token.kind = TK_CONSTANT;
    if (word.size() > MAX_CONSTANT_LENGTH) token.flags = FLAG_CUT;
    return token;
  }
  token.kind = TK_IDENT;
  if (word.size() > MAX_NAME_LENGTH) token.flags = FLAG_CUT;
  return token;
}

// Appends a token for each word, punctuation byte, comment or stray byte, then a zero-length
// TK_EOF at the end marker, and returns the marker's offset. Only END_MARKER stops the loop, so
// the source must contain one.
inline std::uint32_t scan(std::string_view source, std::vector<Lexeme>& tokens) {
  const char* start = source.data();
  const char* p = start;
  auto offset_of = [start](const char* at) { return static_cast<std::uint32_t>(at - start); };
  for (;;) {
    while (class_of(*p) == BLANK)
      ++p;
    const char* begin = p;
    Lexeme token;
    switch (class_of(*p)) {
      case END: tokens.push_back({offset_of(p), 0, TK_EOF, 0}); return offset_of(p);
      case BLANK: continue;
      case PUNCT:
        token = {0, 1, punctuation_kind(*p), 0};
        ++p;
        break;
      case SLASH:
        if (p[1] == '*') {
          bool unterminated = false;
          p = skip_comment(p, unterminated);
          token = {0, offset_of(p) - offset_of(begin), TK_COMMENT,
                   static_cast<std::uint8_t>(unterminated ? FLAG_UNTERMINATED : 0)};
          break;
        }
        // A slash without a star goes to the word scan. A SLASH byte is no word byte, so it comes
        // out as a one-byte TK_STRAY.
        [[fallthrough]];
      case WORD:
      case STAR:
        p = scan_word(begin);
        // Nothing is taken when the first byte is not a word byte or '*' directly follows it: in
        // "a*b", "a" becomes stray and "*b" is the next word.
        if (p == begin) {
          token = {0, 1, TK_STRAY, 0};
          ++p;
        } else {
          token = sort_word({begin, static_cast<std::size_t>(p - begin)});
        }
        break;
    }
    // The offset is set here for every kind, since the cases above leave it 0.
    token.offset = offset_of(begin);
    tokens.push_back(token);
  }
}

}  // namespace reference_scanner
