// The scanner. Bytes are sorted by a 256-entry class table; the end marker after the last
// byte is what stops every loop, so no loop counts bytes and none looks past the marker.
// The loops are kept to a load, a table lookup and a branch per byte: a token is about six
// bytes in the sources seen, so the work per token counts as much as the work per byte.
#include "ddl/scanner.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace ddl {

namespace {

// STAR is the word byte '*', kept apart because a word ends before any byte followed by it.
enum ByteClass : std::uint8_t { BLANK, END, PUNCT, SLASH, WORD, STAR };

// Words are made of the bytes a name may hold; the other printable bytes but the blank
// are the punctuation and '/'.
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
constexpr std::array<ByteClass, 256> BYTE_CLASS = make_byte_classes();
static_assert(BYTE_CLASS[0x00] == BLANK && BYTE_CLASS[0x7F] == BLANK && BYTE_CLASS[0x80] == BLANK);
static_assert(BYTE_CLASS['*'] == STAR && BYTE_CLASS['\n'] == BLANK && BYTE_CLASS[0x1A] == END);
constexpr bool words_hold_name_bytes() {
  for (int b = 0; b < 256; ++b) {
    bool in_word = BYTE_CLASS[b] == WORD || BYTE_CLASS[b] == STAR;
    if (in_word != dbd::is_name_byte(static_cast<unsigned char>(b))) return false;
    if (!in_word && dbd::is_prefix_byte(static_cast<unsigned char>(b)) && BYTE_CLASS[b] != PUNCT &&
        BYTE_CLASS[b] != SLASH)
      return false;
  }
  return true;
}
static_assert(words_hold_name_bytes());

ByteClass class_of(char c) {
  return BYTE_CLASS[static_cast<unsigned char>(c)];
}

bool is_word_byte(char c) {
  ByteClass k = class_of(c);
  return k == WORD || k == STAR;
}

// The token of each punctuation byte, TK_NONE for every other byte.
constexpr std::array<Token, 256> make_punctuation_kinds() {
  std::array<Token, 256> kinds{};
  kinds['{'] = TK_LBRACE;
  kinds['}'] = TK_RBRACE;
  kinds['['] = TK_LBRACKET;
  kinds[']'] = TK_RBRACKET;
  kinds[';'] = TK_SEMICOLON;
  return kinds;
}
constexpr std::array<Token, 256> PUNCTUATION_KIND = make_punctuation_kinds();
constexpr bool punctuation_bytes_have_kinds() {
  for (int b = 0; b < 256; ++b)
    if ((BYTE_CLASS[b] == PUNCT) != (PUNCTUATION_KIND[b] != TK_NONE)) return false;
  return true;
}
static_assert(punctuation_bytes_have_kinds());

// Keywords: a perfect hash on a word's length and first byte (no two keywords share both),
// whose slot holds the keyword's bytes as one little-endian number, so that a word is
// compared with at most one keyword, all its bytes at once.
constexpr std::size_t LONGEST_KEYWORD = 8;

constexpr std::uint64_t packed(std::string_view word) {
  std::uint64_t value = 0;
  for (std::size_t i = word.size(); i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(word[i]);
  return value;
}

struct KeywordSlot {
  std::uint64_t bytes = 0;
  Token kind = TK_NONE;
};
// Indexed by length, then by the first byte's low five bits: words that can be keywords begin
// with a byte from 'a' on, and 'a' to 'z' differ in those bits.
using KeywordTable = std::array<std::array<KeywordSlot, 32>, LONGEST_KEYWORD + 1>;
constexpr KeywordTable make_keyword_table() {
  KeywordTable table{};
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i)
    table[KEYWORDS[i].size()][KEYWORDS[i][0] & 31] = {packed(KEYWORDS[i]),
                                                      static_cast<Token>(TK_PREFIX + i)};
  return table;
}
constexpr KeywordTable KEYWORD_TABLE = make_keyword_table();
constexpr bool keyword_table_holds_every_keyword() {
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) {
    std::string_view keyword = KEYWORDS[i];
    if (keyword.size() > LONGEST_KEYWORD || keyword[0] < 'a' || keyword[0] > 'z') return false;
    if (KEYWORD_TABLE[keyword.size()][keyword[0] & 31].kind != TK_PREFIX + i)
      return false;  // another keyword of the same length and first letter took its place
  }
  return true;
}
static_assert(keyword_table_holds_every_keyword());

// The `length` bytes at `p` (at most eight) as a little-endian number. Eight bytes are loaded
// at once where eight remain before `end`, and the ones after the word masked off.
std::uint64_t load_packed(const char* p, std::size_t length, const char* end) {
  std::uint64_t value = 0;
  if (end - p >= static_cast<std::ptrdiff_t>(sizeof value)) {
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::little) {
      if (length < sizeof value) value &= (std::uint64_t{1} << (8 * length)) - 1;
      return value;
    }
    value = 0;
  }
  for (std::size_t i = length; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(p[i]);
  return value;
}

bool is_all_digits(const char* p, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// A word's kind. Keywords begin with a lower-case letter and constants with a digit, so a
// word's first byte rules out at least one of the two tests.
Token word_kind(const char* p, std::size_t length, const char* end) {
  if (p[0] >= 'a') {
    if (length <= LONGEST_KEYWORD) {
      const KeywordSlot& slot = KEYWORD_TABLE[length][static_cast<unsigned char>(p[0]) & 31];
      if (slot.kind != TK_NONE && load_packed(p, length, end) == slot.bytes) return slot.kind;
    }
    return TK_IDENT;
  }
  if (p[0] <= '9' && is_all_digits(p, length)) return TK_CONSTANT;
  return TK_IDENT;
}

// Whether the language keeps less of a word of this kind than was written.
std::uint8_t cut_flag(Token kind, std::size_t length) {
  std::size_t kept = kind == TK_CONSTANT ? MAX_CONSTANT_LENGTH : MAX_NAME_LENGTH;
  return length > kept ? FLAG_CUT : 0;
}

// comment: "/*" any bytes "*/"  -- no nesting; the first "*/" after the opener closes it.
// Returns the byte after the comment, or the end marker for a comment left open. Only a '*'
// or the end marker can end the run, and memchr passes the other bytes many at a time.
const char* skip_comment(const char* p, const char* end, bool& unterminated) {
  p += 2;
  for (;;) {
    auto* star = static_cast<const char*>(std::memchr(p, '*', static_cast<std::size_t>(end - p)));
    const char* stop = star ? star : end;
    auto* marker =
        static_cast<const char*>(std::memchr(p, END_MARKER, static_cast<std::size_t>(stop - p)));
    if (marker) {
      unterminated = true;
      return marker;
    }
    // No marker before the '*', and the source ends with one: there is a '*', and a byte
    // after it.
    if (star[1] == '/') return star + 2;
    p = star + 1;
  }
}

// word: word bytes, each not directly followed by '*'. Returns the byte after the word; the
// word is empty when the byte at `begin` is directly followed by '*'.
const char* scan_word(const char* begin) {
  const char* p = begin;
  // Most words hold no '*': run over the other word bytes first. The byte that stops the run
  // is no '*', so none of the bytes passed is followed by one.
  while (class_of(*p) == WORD)
    ++p;
  if (*p == '*') {
    // Go over the stretch again with the whole rule; it ends before any byte followed by '*'.
    p = begin;
    while (is_word_byte(*p) && p[1] != '*')
      ++p;
  }
  return p;
}

}  // namespace

std::uint32_t scan(std::string_view source, std::vector<Lexeme>& tokens) {
  const char* start = source.data();
  const char* end = start + source.size();
  const char* p = start;
  auto offset_of = [start](const char* at) { return static_cast<std::uint32_t>(at - start); };
  // About one token in six bytes in the sources seen; the vector grows past that if needed.
  tokens.reserve(tokens.size() + source.size() / 5 + 1);
  for (;;) {
    while (class_of(*p) == BLANK)
      ++p;
    const char* begin = p;
    ByteClass k = class_of(*p);
    if (k == PUNCT) {
      tokens.push_back({offset_of(p), 1, PUNCTUATION_KIND[static_cast<unsigned char>(*p)], 0});
      ++p;
      continue;
    }
    if (k == SLASH && p[1] == '*') {
      bool unterminated = false;
      p = skip_comment(p, end, unterminated);
      tokens.push_back({offset_of(begin), offset_of(p) - offset_of(begin), TK_COMMENT,
                        static_cast<std::uint8_t>(unterminated ? FLAG_UNTERMINATED : 0)});
      continue;
    }
    if (k == END) {
      tokens.push_back({offset_of(p), 0, TK_EOF, 0});
      return offset_of(p);
    }
    // A word byte, '*' (a word may begin with it) or a lone '/'.
    p = scan_word(begin);
    if (p == begin) {
      // Nothing can start here: this one byte is a token of its own that no statement
      // accepts, so the parser reports it.
      tokens.push_back({offset_of(p), 1, TK_STRAY, 0});
      ++p;
      continue;
    }
    auto length = static_cast<std::size_t>(p - begin);
    Token kind = word_kind(begin, length, end);
    tokens.push_back(
        {offset_of(begin), static_cast<std::uint32_t>(length), kind, cut_flag(kind, length)});
  }
}

std::optional<Lexeme> single_token(std::string_view text) {
  std::string marked(text);
  marked += END_MARKER;
  std::vector<Lexeme> tokens;
  scan(marked, tokens);
  if (tokens.size() != 2 || tokens[0].kind == TK_COMMENT || tokens[1].end() != text.size())
    return std::nullopt;
  return tokens[0];
}

}  // namespace ddl
