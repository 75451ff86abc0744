// The scanner. Bytes are sorted by a 256-entry class table, and blank and word runs two bytes
// at a time by a table of byte pairs. A token is about six bytes in the sources seen, so the
// work per token counts as much as the work per byte: tokens are written through a pointer
// into room reserved up front, and a word is sorted by one table slot and one comparison.
//
// Two loops read the source. The fast one reads a few bytes ahead of a token without
// looking for the end: it runs only while more than READ_AHEAD bytes remain, and while the
// room left holds a token for every byte up to where it stops. The careful one reads a byte
// at a time and stops at the end marker; it takes the last bytes of the source and the rare
// tokens (comments, words next to '*', stray bytes).
#include "ddl/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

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

// Byte pairs, read as one 16-bit load: how many of the two bytes, from the first, are word
// bytes other than '*' (bits 0-1), and how many are blanks (bits 2-3).
constexpr unsigned PAIR_WORD_MASK = 3;
constexpr unsigned PAIR_BLANK_SHIFT = 2;
constexpr unsigned WORD_PAIR = 2;                       // two word bytes
constexpr unsigned BLANK_PAIR = 2 << PAIR_BLANK_SHIFT;  // two blanks
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

constexpr unsigned leading(ByteClass wanted, ByteClass first, ByteClass second) {
  return first != wanted ? 0 : second != wanted ? 1 : 2;
}

constexpr unsigned pair_entry(ByteClass first, ByteClass second) {
  return leading(WORD, first, second) | leading(BLANK, first, second) << PAIR_BLANK_SHIFT;
}

// Indexed by the 16-bit load of a pair: a row per byte that holds the load's high bits (the
// second byte on a little-endian machine, the first on a big-endian one), and in it a column
// per other byte. A row depends only on its byte's class, so the table is made by copying
// one of a few rows, which keeps it cheap for the compiler to evaluate; it is then read as
// one flat table.
using PairRow = std::array<std::uint8_t, 256>;
using PairRows = std::array<PairRow, 256>;
constexpr PairRows make_pair_rows() {
  constexpr bool little = std::endian::native == std::endian::little;
  std::array<PairRow, STAR + 1> rows{};
  for (unsigned row_class = 0; row_class < rows.size(); ++row_class)
    for (unsigned column = 0; column < 256; ++column) {
      const auto own = static_cast<ByteClass>(row_class);
      rows[row_class][column] = static_cast<std::uint8_t>(
          little ? pair_entry(BYTE_CLASS[column], own) : pair_entry(own, BYTE_CLASS[column]));
    }
  PairRows table{};
  for (unsigned row = 0; row < 256; ++row)
    table[row] = rows[BYTE_CLASS[row]];
  return table;
}
using PairTable = std::array<std::uint8_t, 256 * 256>;
constexpr auto PAIR = std::bit_cast<PairTable>(make_pair_rows());
static_assert(PAIR[' ' << 8 | 'a'] ==
              pair_entry(std::endian::native == std::endian::little ? WORD : BLANK,
                         std::endian::native == std::endian::little ? BLANK : WORD));

// Keywords: a perfect hash of a word's bytes, read as one eight-byte load masked to the
// word's length, whose slot holds a keyword's bytes the same way; so a word is compared with
// at most one keyword, all its bytes at once. Equal numbers mean equal lengths too, as no
// word byte is zero.
constexpr std::size_t LONGEST_KEYWORD = 8;

// The bits of the first `length` bytes (0 to 8) of an eight-byte load.
constexpr std::uint64_t first_bytes_mask(std::size_t length) {
  const std::uint64_t all = ~std::uint64_t{0};
  if (length == 0) return 0;
  if (length == sizeof(std::uint64_t)) return all;
  if constexpr (std::endian::native == std::endian::little) return ~(all << (8 * length));
  return ~(all >> (8 * length));
}
constexpr std::array<std::uint64_t, LONGEST_KEYWORD + 1> make_first_bytes_masks() {
  std::array<std::uint64_t, LONGEST_KEYWORD + 1> masks{};
  for (std::size_t length = 0; length <= LONGEST_KEYWORD; ++length)
    masks[length] = first_bytes_mask(length);
  return masks;
}
constexpr std::array<std::uint64_t, LONGEST_KEYWORD + 1> FIRST_BYTES = make_first_bytes_masks();

// The `length` bytes at `p` (at most eight) as the start of an eight-byte load, the bytes
// after them zero.
constexpr std::uint64_t loaded_form(const char* p, std::size_t length) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t byte = static_cast<unsigned char>(p[i]);
    value |= std::endian::native == std::endian::little ? byte << (8 * i) : byte << (56 - 8 * i);
  }
  return value;
}

// The slot of a word's bytes: the top four bits of their product with a multiplier under
// which the keywords fall into distinct slots (found by trying multipliers; the table below
// is checked to hold every keyword, for either byte order).
constexpr std::uint64_t KEYWORD_MULTIPLIER = 0xe3d87e998e6532a5;
constexpr unsigned KEYWORD_SLOT_BITS = 4;
constexpr unsigned keyword_slot(std::uint64_t word) {
  return static_cast<unsigned>((word * KEYWORD_MULTIPLIER) >> (64 - KEYWORD_SLOT_BITS));
}

// The slots: each keyword's bytes, and its kind. An empty slot matches no word: no word is
// all zero bytes.
struct KeywordTable {
  std::array<std::uint64_t, std::size_t{1} << KEYWORD_SLOT_BITS> bits{};
  std::array<Token, std::size_t{1} << KEYWORD_SLOT_BITS> kinds{};
};
constexpr KeywordTable make_keyword_table() {
  KeywordTable table{};
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) {
    const std::uint64_t bits = loaded_form(KEYWORDS[i].data(), KEYWORDS[i].size());
    table.bits[keyword_slot(bits)] = bits;
    table.kinds[keyword_slot(bits)] = static_cast<Token>(TK_PREFIX + i);
  }
  return table;
}
constexpr KeywordTable KEYWORD_TABLE = make_keyword_table();
constexpr bool keyword_table_holds_every_keyword() {
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) {
    std::string_view keyword = KEYWORDS[i];
    if (keyword.size() > LONGEST_KEYWORD) return false;
    if (KEYWORD_TABLE.kinds[keyword_slot(loaded_form(keyword.data(), keyword.size()))] !=
        TK_PREFIX + i)
      return false;  // another keyword took its slot
  }
  return true;
}
static_assert(keyword_table_holds_every_keyword());

// The tables the fast loop reads, side by side in one object, so that one register holding
// its address reaches them all.
struct FastTables {
  PairTable pair;
  std::array<std::uint64_t, LONGEST_KEYWORD + 1> first_bytes;
  KeywordTable keywords;
  std::array<Token, 256> punctuation;
};
constexpr FastTables FAST = {PAIR, FIRST_BYTES, KEYWORD_TABLE, PUNCTUATION_KIND};

unsigned pair_at(const char* p) {
  std::uint16_t pair;
  std::memcpy(&pair, p, sizeof pair);
  return FAST.pair[pair];
}

std::uint64_t load8(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The keyword a word of 1 to LONGEST_KEYWORD bytes is, or TK_NONE; `word` holds its bytes
// as loaded_form gives them.
Token keyword_kind(std::uint64_t word) {
  const unsigned slot = keyword_slot(word);
  return word == FAST.keywords.bits[slot] ? FAST.keywords.kinds[slot] : TK_NONE;
}

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

bool is_all_digits(const char* p, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (!is_digit(p[i])) return false;
  return true;
}

// A word's kind and flags: a keyword, a constant (all digits; keywords begin with a letter),
// or a name. `loaded` holds the word's bytes as loaded_form gives them, when it is no longer
// than LONGEST_KEYWORD.
Lexeme sorted_word(const char* p, std::size_t length, std::uint64_t loaded) {
  if (length <= LONGEST_KEYWORD) {
    if (Token keyword = keyword_kind(loaded); keyword != TK_NONE)
      return {0, static_cast<std::uint32_t>(length), keyword, 0};
  }
  if (is_digit(p[0]) && is_all_digits(p, length))
    return {0, static_cast<std::uint32_t>(length), TK_CONSTANT,
            static_cast<std::uint8_t>(length > MAX_CONSTANT_LENGTH ? FLAG_CUT : 0)};
  return {0, static_cast<std::uint32_t>(length), TK_IDENT,
          static_cast<std::uint8_t>(length > MAX_NAME_LENGTH ? FLAG_CUT : 0)};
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

// A run of blanks: returns the first byte after it.
const char* skip_blank_bytes(const char* p) {
  while (class_of(*p) == BLANK)
    ++p;
  return p;
}

// The careful loop's step: the token at `p` (after any blanks) into `token`, returning the
// byte after it; at the end marker, TK_EOF at the marker, which it returns. It reads no byte
// past the marker.
const char* careful_token(const char* p, const char* start, const char* end, Lexeme& token) {
  p = skip_blank_bytes(p);
  const char* begin = p;
  const auto offset = static_cast<std::uint32_t>(p - start);
  const ByteClass k = class_of(*p);
  if (k == END) {
    token = {offset, 0, TK_EOF, 0};
    return p;
  }
  if (k == PUNCT) {
    token = {offset, 1, PUNCTUATION_KIND[static_cast<unsigned char>(*p)], 0};
    return p + 1;
  }
  if (k == SLASH && p[1] == '*') {
    bool unterminated = false;
    p = skip_comment(p, end, unterminated);
    token = {offset, static_cast<std::uint32_t>(p - begin), TK_COMMENT,
             static_cast<std::uint8_t>(unterminated ? FLAG_UNTERMINATED : 0)};
    return p;
  }
  // A word byte, '*' (a word may begin with it) or a lone '/'.
  p = scan_word(begin);
  if (p == begin) {
    // Nothing can start here: this one byte is a token of its own that no statement
    // accepts, so the parser reports it.
    token = {offset, 1, TK_STRAY, 0};
    return p + 1;
  }
  const auto length = static_cast<std::size_t>(p - begin);
  token = sorted_word(begin, length,
                      length <= LONGEST_KEYWORD ? loaded_form(begin, length) : std::uint64_t{0});
  token.offset = offset;
  return p;
}

// How far the fast loop may read from where a token's blanks begin: three pairs of blanks
// (a longer run is passed a byte at a time, and the loop checks where it stopped), then six
// pairs of a word, or its first eight bytes at once.
constexpr std::ptrdiff_t READ_AHEAD = 16;

// The end of a run of word bytes other than '*' that begins at `p`, whose first pair is
// `pair`: two bytes at a time for the first ten, then one at a time. Reads at most eleven
// bytes from `p` and then stops at the first byte that is not in the run (the end marker at
// the latest).
const char* word_run_end(const char* p, unsigned pair) {
  // Written out pair by pair, so that each exit adds its own distance and no step keeps a
  // pointer up to date.
  if (pair != WORD_PAIR) return p + (pair & PAIR_WORD_MASK);
  if ((pair = pair_at(p + 2)) != WORD_PAIR) return p + 2 + (pair & PAIR_WORD_MASK);
  if ((pair = pair_at(p + 4)) != WORD_PAIR) return p + 4 + (pair & PAIR_WORD_MASK);
  if ((pair = pair_at(p + 6)) != WORD_PAIR) return p + 6 + (pair & PAIR_WORD_MASK);
  if ((pair = pair_at(p + 8)) != WORD_PAIR) return p + 8 + (pair & PAIR_WORD_MASK);
  if ((pair = pair_at(p + 10)) != WORD_PAIR) return p + 10 + (pair & PAIR_WORD_MASK);
  p += 12;
  while (class_of(*p) == WORD)
    ++p;
  return p;
}

}  // namespace

std::uint32_t scan(std::string_view source, TokenList& tokens) {
  const char* const start = source.data();
  const char* const end = start + source.size();
  const char* p = start;
  // About one token in six bytes in the sources seen; room for one in four, grown when a
  // source has more.
  tokens.reserve(tokens.size() + source.size() / 4 + 64);
  Lexeme* out = tokens.block() + tokens.size();
  auto room = [&] { return tokens.block() + tokens.capacity() - out; };
  auto grow = [&](std::size_t more) {
    const auto written = static_cast<std::size_t>(out - tokens.block());
    tokens.reserve(std::max(2 * tokens.capacity(), written + more));
    out = tokens.block() + written;
  };
  auto finish = [&] {
    tokens.set_size(static_cast<std::size_t>(out - tokens.block()));
    return out[-1].offset;
  };
  auto offset_of = [start](const char* at) { return static_cast<std::uint32_t>(at - start); };

  for (;;) {
    if (room() < 64) grow(static_cast<std::size_t>(end - p) / 4 + 64);
    const std::ptrdiff_t ahead = (end - p) - READ_AHEAD;
    if (ahead <= 0) break;
    // Every token covers a byte at least, so up to `check` there is room for every token.
    const char* const check = p + std::min(ahead, room());
    while (p < check) {
      unsigned pair = pair_at(p);
      if (pair > PAIR_WORD_MASK) {
        // Blanks first: a pair of them, or one.
        if (pair == BLANK_PAIR) {
          if ((pair = pair_at(p + 2)) != BLANK_PAIR) {
            p += 2;
          } else if ((pair = pair_at(p + 4)) != BLANK_PAIR) {
            p += 4;
          } else {
            p = skip_blank_bytes(p + 6);
            if (p >= check) break;
            pair = pair_at(p);
          }
        }
        if (pair > PAIR_WORD_MASK) pair = pair_at(++p);
      }
      if (pair != 0) {
        // A word byte: the run of them, unless a '*' ends it.
        const char* word_end = word_run_end(p, pair);
        if (*word_end != '*') {
          const auto length = static_cast<std::size_t>(word_end - p);
          Token kind = TK_IDENT;
          std::uint8_t flags = 0;
          if (length > LONGEST_KEYWORD ||
              (kind = keyword_kind(load8(p) & FAST.first_bytes[length])) == TK_NONE) {
            kind = TK_IDENT;
            flags = length > MAX_NAME_LENGTH ? FLAG_CUT : 0;
            if (is_digit(*p) && is_all_digits(p, length)) {
              kind = TK_CONSTANT;
              flags = length > MAX_CONSTANT_LENGTH ? FLAG_CUT : 0;
            }
          }
          *out++ = {offset_of(p), static_cast<std::uint32_t>(length), kind, flags};
          p = word_end;
          continue;
        }
      } else if (const Token kind = FAST.punctuation[static_cast<unsigned char>(*p)];
                 kind != TK_NONE) {
        *out++ = {offset_of(p), 1, kind, 0};
        ++p;
        continue;
      }
      p = careful_token(p, start, end, *out);
      if (out++->kind == TK_EOF) return finish();
    }
  }
  for (;;) {
    if (room() == 0) grow(64);
    p = careful_token(p, start, end, *out);
    if (out++->kind == TK_EOF) return finish();
  }
}

std::optional<Lexeme> single_token(std::string_view text) {
  std::string marked(text);
  marked += END_MARKER;
  TokenList tokens;
  scan(marked, tokens);
  if (tokens.size() != 2 || tokens[0].kind == TK_COMMENT || tokens[1].end() != text.size())
    return std::nullopt;
  return tokens[0];
}

}  // namespace ddl
