// The scanner. A token is about six bytes in the sources seen, so the work per token counts
// as much as the work per byte. The fast loop classifies a block of 64 bytes at once into bit
// masks (blanks, punctuation, '/' and '*'), sixteen bytes to an instruction with SSE2 or a
// byte at a time elsewhere, and takes each token's first and last byte from them by counting
// zero bits; a word is sorted by one keyword slot and one comparison, and tokens are written
// through a pointer into room reserved up front.
//
// The careful loop reads a byte at a time through a 256-entry class table and stops at the
// end marker; it takes the last bytes of the source and the rare tokens (comments, words
// next to '*', stray bytes, words longer than a block). The fast loop reads no byte at or
// past the first end marker.
#include "ddl/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SCANNER_HAS_SSE2 1
#else
#define SCANNER_HAS_SSE2 0
#endif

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
// The classes and the comment loop below are written for these delimiters.
static_assert(COMMENT_OPEN == std::string_view("/*") && COMMENT_CLOSE == std::string_view("*/"));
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
// which the keywords fall into distinct slots. The multiplier is the first of a fixed
// sequence of odd numbers that separates them, found as the program is compiled (for the
// machine's byte order), so a new keyword is one more row of KEYWORDS; the table below is
// checked to hold every keyword.
constexpr unsigned KEYWORD_SLOT_BITS = 4;
constexpr unsigned slot_under(std::uint64_t multiplier, std::uint64_t word) {
  return static_cast<unsigned>((word * multiplier) >> (64 - KEYWORD_SLOT_BITS));
}
constexpr bool separates_keywords(std::uint64_t multiplier) {
  std::array<bool, std::size_t{1} << KEYWORD_SLOT_BITS> taken{};
  for (std::string_view keyword : KEYWORDS) {
    if (keyword.size() > LONGEST_KEYWORD) return false;
    const unsigned slot = slot_under(multiplier, loaded_form(keyword.data(), keyword.size()));
    if (taken[slot]) return false;
    taken[slot] = true;
  }
  return true;
}
// The candidates: the outputs of a 64-bit mixing generator (splitmix64), made odd, from a
// fixed seed. About one in a hundred separates eleven keywords into sixteen slots.
constexpr std::uint64_t find_keyword_multiplier() {
  std::uint64_t state = 0;
  for (int tries = 0; tries < 100000; ++tries) {
    state += 0x9e3779b97f4a7c15;
    std::uint64_t candidate = state;
    candidate = (candidate ^ (candidate >> 30)) * 0xbf58476d1ce4e5b9;
    candidate = (candidate ^ (candidate >> 27)) * 0x94d049bb133111eb;
    candidate = (candidate ^ (candidate >> 31)) | 1;
    if (separates_keywords(candidate)) return candidate;
  }
  return 0;  // none: the static_assert below fails the build
}
constexpr std::uint64_t KEYWORD_MULTIPLIER = find_keyword_multiplier();
static_assert(KEYWORD_MULTIPLIER != 0 && separates_keywords(KEYWORD_MULTIPLIER),
              "no multiplier of the sequence separates the keywords: widen KEYWORD_SLOT_BITS");
constexpr unsigned keyword_slot(std::uint64_t word) {
  return slot_under(KEYWORD_MULTIPLIER, word);
}

// The slots: each keyword's bytes, and its kind. An empty slot holds all one bits, which
// match no word (0xFF is no word byte), nor the zero that stands for a word of a length no
// keyword has.
constexpr std::uint64_t EMPTY_SLOT = ~std::uint64_t{0};
struct KeywordTable {
  std::array<std::uint64_t, std::size_t{1} << KEYWORD_SLOT_BITS> bits{};
  std::array<Token, std::size_t{1} << KEYWORD_SLOT_BITS> kinds{};
};
constexpr KeywordTable make_keyword_table() {
  KeywordTable table{};
  table.bits.fill(EMPTY_SLOT);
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

// The fast loop reads the source in blocks of BLOCK bytes, a bit of a mask per byte.
constexpr std::size_t BLOCK = 64;

// For the fast loop: the first bytes of an eight-byte load that a word of each length (up to
// a block) takes, and none for a length no keyword has, so that such a word's bytes read as
// zero and match no slot.
constexpr std::array<std::uint64_t, BLOCK + 1> make_keyword_masks() {
  std::array<std::uint64_t, BLOCK + 1> masks{};
  for (std::string_view keyword : KEYWORDS)
    masks[keyword.size()] = first_bytes_mask(keyword.size());
  return masks;
}

// The kind of a token by its first byte, for the fast loop, which starts tokens only at
// punctuation and at word bytes other than '*': a word is a name, or a constant when it
// begins with a digit, until its length and bytes say otherwise.
constexpr std::array<Token, 256> make_first_byte_kinds() {
  std::array<Token, 256> kinds = PUNCTUATION_KIND;
  for (int b = 0; b < 256; ++b)
    if (BYTE_CLASS[b] == WORD) kinds[b] = b >= '0' && b <= '9' ? TK_CONSTANT : TK_IDENT;
  return kinds;
}

// The tables the fast loop reads, side by side in one object, so that one register holding
// its address reaches them all.
struct FastTables {
  std::array<Token, 256> first_byte_kind;
  std::array<std::uint64_t, BLOCK + 1> keyword_mask;
  KeywordTable keywords;
};
constexpr FastTables FAST = {make_first_byte_kinds(), make_keyword_masks(), KEYWORD_TABLE};
static_assert(FAST.keywords.bits[keyword_slot(0)] != 0);

std::uint64_t load8(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The keyword a word of 1 to LONGEST_KEYWORD bytes is, or TK_NONE; `word` holds its bytes
// as loaded_form gives them (or is zero for a length no keyword has).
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

// A block's bytes as masks, bit i for the byte at i. The fast loop takes its tokens from
// them: a word is a run of `printable` bytes that are not `punctuation`, and each
// punctuation byte is a token. `rare` marks '/' and '*', where the careful loop takes over;
// it is all zero for most blocks.
struct BlockMasks {
  std::uint64_t printable;    // every byte but the blanks and the end marker
  std::uint64_t punctuation;  // { } [ ] ;
  std::uint64_t rare;         // '/' and '*'
};

// The masks a token's bounds are read from, one bit per byte of a block.
// The bytes of words: printable and no punctuation.
constexpr std::uint64_t word_bytes(const BlockMasks& masks) {
  return masks.printable & ~masks.punctuation;
}
// The first byte of each word: a word byte after a byte that is none.
constexpr std::uint64_t word_starts(std::uint64_t words) {
  return words & ~(words << 1);
}
// The byte after each word: the byte after a word byte followed by one that is none. A word
// that reaches the last bit has no end in the mask.
constexpr std::uint64_t word_ends(std::uint64_t words) {
  return (words & ~(words >> 1)) << 1;
}
// Whether a word reaches the bit below `limit` (1 to 64), and so may go on past it.
constexpr bool word_reaches(std::uint64_t words, unsigned limit) {
  return (words >> (limit - 1) & 1) != 0;
}
static_assert(word_starts(0b0111'0110) == 0b0001'0010 && word_ends(0b0111'0110) == 0b1000'1000);
static_assert(word_ends(std::uint64_t{1} << 63) == 0 && word_reaches(std::uint64_t{1} << 63, 64));

// The masks a byte at a time: for machines without SSE2, and for tests of the other one.
BlockMasks classify_portable(const char* p) {
  BlockMasks masks{0, 0, 0};
  for (std::size_t i = 0; i < BLOCK; ++i) {
    const ByteClass k = class_of(p[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (k != BLANK && k != END) masks.printable |= bit;
    if (k == PUNCT) masks.punctuation |= bit;
    if (k == SLASH || k == STAR) masks.rare |= bit;
  }
  return masks;
}

#if SCANNER_HAS_SSE2
// The masks sixteen bytes at a time. A byte is printable when it is above the blank and
// below 0x7F: as signed bytes, byte + 1 above 0x21 (0x7F and the bytes from 0x80 become
// negative). With the bits 0x60 set, ';' '[' and '{' all read 0x7B (so does 0x1B, which is
// no printable byte); with 0x20 set, ']' and '}' read 0x7D. With 0x05 set, '*' and '/' read
// 0x2F, and so do '+' and '.', which the careful loop then reads as it reads any word.
struct Sixteen {
  unsigned printable;
  unsigned punctuation;
  __m128i rare;
};

Sixteen classify_sixteen(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i shown = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
  const __m128i open = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x60)), _mm_set1_epi8(0x7B));
  const __m128i close = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x7D));
  const __m128i rare = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x05)), _mm_set1_epi8(0x2F));
  return {static_cast<unsigned>(_mm_movemask_epi8(shown)),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(open, close))), rare};
}

BlockMasks classify_sse2(const char* p) {
  const Sixteen a = classify_sixteen(p);
  const Sixteen b = classify_sixteen(p + 16);
  const Sixteen c = classify_sixteen(p + 32);
  const Sixteen d = classify_sixteen(p + 48);
  const std::uint64_t printable =
      a.printable | b.printable << 16 | std::uint64_t{c.printable | d.printable << 16} << 32;
  const std::uint64_t punctuation = a.punctuation | b.punctuation << 16 |
                                    std::uint64_t{c.punctuation | d.punctuation << 16} << 32;
  const __m128i any_rare = _mm_or_si128(_mm_or_si128(a.rare, b.rare), _mm_or_si128(c.rare, d.rare));
  std::uint64_t rare = 0;
  // Most blocks hold none; their places are taken only in a block that does.
  if (_mm_movemask_epi8(any_rare) != 0)
    rare = static_cast<unsigned>(_mm_movemask_epi8(a.rare)) |
           static_cast<unsigned>(_mm_movemask_epi8(b.rare)) << 16 |
           std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(c.rare)) |
                         static_cast<unsigned>(_mm_movemask_epi8(d.rare)) << 16}
               << 32;
  return {printable, punctuation & printable, rare};
}
#endif

// The place of the lowest set bit of `bits`, which is not zero. On x86-64 one bit scan into
// a full register: the builtin's int result costs a widening per use, and the compiler
// clears the register first for the sake of older processors, both on every token.
std::size_t lowest_bit(std::uint64_t bits) {
#if defined(__x86_64__) && defined(__GNUC__)
  std::uint64_t place;
  asm("bsfq %1, %0" : "=r"(place) : "rm"(bits) : "cc");
  return place;
#else
  return static_cast<unsigned>(__builtin_ctzll(bits));
#endif
}

unsigned highest_bit(std::uint64_t bits) {
  return static_cast<unsigned>(63 - std::countl_zero(bits));
}

// The bits below `count` (0 to 64).
std::uint64_t bits_below(unsigned count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Writes the tokens that start at the bits of `starts`, the bytes read from `base`, which
// stands at offset `at`: a punctuation byte is a token of one byte, and a word ends before
// the next bit of `word_ends`. A word's kind is a name, a keyword or a constant; a
// constant and an overlong word take the careful way to their kind and flags.
// A token's kind with no flags, in one store.
static_assert(offsetof(Lexeme, flags) == offsetof(Lexeme, kind) + 1);
void put_kind(Lexeme* token, Token kind) {
  const auto kind_and_flags =
      static_cast<std::uint16_t>(std::endian::native == std::endian::little ? kind : kind << 8);
  std::memcpy(reinterpret_cast<unsigned char*>(token) + offsetof(Lexeme, kind), &kind_and_flags,
              sizeof kind_and_flags);
}

[[gnu::always_inline]] inline Lexeme* write_tokens(Lexeme* out, const char* base, std::uint32_t at,
                                                   std::uint64_t starts, std::uint64_t word_ends) {
  do {
    const std::size_t first = lowest_bit(starts);
    starts &= starts - 1;
    Token kind = FAST.first_byte_kind[static_cast<unsigned char>(base[first])];
    if (kind < TK_IDENT) {
      out->offset = at + static_cast<std::uint32_t>(first);
      out->length = 1;
      put_kind(out++, kind);
      continue;
    }
    const std::size_t length = lowest_bit(word_ends) - first;
    word_ends &= word_ends - 1;
    {
      const std::uint64_t word = load8(base + first) & FAST.keyword_mask[length];
      const unsigned slot = keyword_slot(word);
      if (word == FAST.keywords.bits[slot]) {
        kind = FAST.keywords.kinds[slot];
      } else if (kind == TK_CONSTANT || length > MAX_NAME_LENGTH) {
        *out = sorted_word(base + first, length, word);
        out++->offset = at + static_cast<std::uint32_t>(first);
        continue;
      }
    }
    out->offset = at + static_cast<std::uint32_t>(first);
    out->length = static_cast<std::uint32_t>(length);
    put_kind(out++, kind);
  } while (starts != 0);
  return out;
}

// How far the fast loop reads from a block's start: the block, and the eight bytes loaded
// from a word's first byte to compare it with the keywords.
constexpr std::size_t BLOCK_READ = BLOCK + sizeof(std::uint64_t);

// The scanner over the classification `classify`, one loop over the blocks of the source up
// to its first end marker. A block whose bytes and the bytes read after it stand before the
// marker is classified in place; the last one or two are classified from a copy padded with
// end markers, which no mask marks, so that the tail takes the same path as the rest. There is
// room for a token per byte of a block before each. Within a block the loop stops at a word
// that runs on past the block (the next block starts there) and hands '/' and '*' and any
// word next to them to the careful loop, then goes on in the same block from where that
// stopped.
template <BlockMasks (*classify)(const char*)>
std::uint32_t scan_blocks(std::string_view source, TokenList& tokens) {
  const char* const start = source.data();
  const char* const end = start + source.size();
  // The source ends with a marker, so there is one.
  const auto* const marker =
      static_cast<const char*>(std::memchr(start, END_MARKER, source.size()));
  // About one token in six bytes in the sources seen; room for one in four, grown when a
  // source has more.
  tokens.reserve(tokens.size() + source.size() / 4 + BLOCK);
  Lexeme* out = tokens.block() + tokens.size();
  auto room = [&] { return static_cast<std::size_t>(tokens.block() + tokens.capacity() - out); };
  auto grow = [&](std::size_t more) {
    const auto written = static_cast<std::size_t>(out - tokens.block());
    tokens.reserve(std::max(2 * tokens.capacity(), written + more));
    out = tokens.block() + written;
  };
  auto offset_of = [start](const char* at) { return static_cast<std::uint32_t>(at - start); };

  char padded[BLOCK_READ];
  const char* base = start;
  while (base < marker) {
    const auto left = static_cast<std::size_t>(marker - base);  // bytes before the marker
    if (room() < BLOCK) grow(left / 4 + BLOCK);
    // The bytes the masks stand for: the source's, or the padded copy of its last ones.
    const char* bytes = base;
    if (left < BLOCK_READ) {
      std::memset(padded, END_MARKER, sizeof padded);
      std::memcpy(padded, base, left);
      bytes = padded;
    }
    BlockMasks masks = classify(bytes);
    if (masks.rare == 0 && left >= BLOCK) {
      // Most blocks: no '/' or '*', all 64 bits stand for bytes before the marker.
      const std::uint64_t words = word_bytes(masks);
      const std::uint64_t first_bytes = word_starts(words);
      std::uint64_t starts = first_bytes | masks.punctuation;
      std::size_t done = BLOCK;
      if (word_reaches(words, BLOCK)) {
        // The last word may go on past the block: the next block starts there.
        done = highest_bit(first_bytes);
        starts &= bits_below(static_cast<unsigned>(done));
      }
      if (starts != 0) out = write_tokens(out, bytes, offset_of(base), starts, word_ends(words));
      if (done != 0) {
        base += done;
        continue;
      }
    }
    // How many bits of the masks stand for bytes from `base` on: in the last block, up to
    // and including the marker, which ends the word before it.
    unsigned valid = static_cast<unsigned>(left >= BLOCK ? BLOCK : left + 1);
    for (;;) {
      const unsigned limit =
          masks.rare != 0 ? static_cast<unsigned>(lowest_bit(masks.rare)) : valid;
      const std::uint64_t words = word_bytes(masks) & bits_below(limit);
      const std::uint64_t punctuation = masks.punctuation & bits_below(limit);
      const std::uint64_t first_bytes = word_starts(words);
      std::uint64_t starts = first_bytes | punctuation;
      // A word that reaches the limit may go on past it: it is left for later.
      unsigned done = limit;
      if (limit != 0 && word_reaches(words, limit)) {
        done = highest_bit(first_bytes);
        starts &= bits_below(done);
      }
      if (starts != 0) out = write_tokens(out, bytes, offset_of(base), starts, word_ends(words));
      if (limit == valid && (done != 0 || valid < BLOCK)) {
        // The next block starts after the last whole token (after the marker, in the last).
        base += done;
        break;
      }
      // A '/' or '*', a word next to one, or a word as long as the block: one careful token.
      const char* const after = careful_token(base + done, start, end, *out++);
      const auto moved = static_cast<unsigned>(after - base);
      base = after;
      if (moved >= valid) break;
      bytes += moved;
      masks = {masks.printable >> moved, masks.punctuation >> moved, masks.rare >> moved};
      valid -= moved;
    }
  }
  if (room() == 0) grow(1);
  *out++ = {offset_of(marker), 0, TK_EOF, 0};
  tokens.set_size(static_cast<std::size_t>(out - tokens.block()));
  return offset_of(marker);
}

}  // namespace

std::uint32_t scan(std::string_view source, TokenList& tokens) {
#if SCANNER_HAS_SSE2
  return scan_blocks<classify_sse2>(source, tokens);
#else
  return scan_blocks<classify_portable>(source, tokens);
#endif
}

std::uint32_t scan_portable(std::string_view source, TokenList& tokens) {
  return scan_blocks<classify_portable>(source, tokens);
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
