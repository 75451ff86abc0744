// The scanner. Bytes are sorted by a 256-entry class table; the end marker after the last
// byte is what stops every loop, so no loop counts bytes and none looks past the marker.
#include "ddl/scanner.h"

#include <array>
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

Token punctuation_kind(char c) {
  switch (c) {
    case '{': return TK_LBRACE;
    case '}': return TK_RBRACE;
    case '[': return TK_LBRACKET;
    case ']': return TK_RBRACKET;
    default: return TK_SEMICOLON;
  }
}

// The keyword of each length and first letter, as its index into KEYWORDS plus one (0 for
// none): no two keywords share both, so a word is compared with one keyword at most.
constexpr std::size_t LONGEST_KEYWORD = 8;
using KeywordIndex = std::array<std::array<std::uint8_t, 26>, LONGEST_KEYWORD + 1>;
constexpr KeywordIndex make_keyword_index() {
  KeywordIndex index{};
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i)
    index[KEYWORDS[i].size()][static_cast<std::size_t>(KEYWORDS[i][0] - 'a')] =
        static_cast<std::uint8_t>(i + 1);
  return index;
}
constexpr KeywordIndex KEYWORD_INDEX = make_keyword_index();
constexpr bool keyword_index_holds_every_keyword() {
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) {
    std::string_view keyword = KEYWORDS[i];
    if (keyword.size() > LONGEST_KEYWORD || keyword[0] < 'a' || keyword[0] > 'z') return false;
    if (KEYWORD_INDEX[keyword.size()][static_cast<std::size_t>(keyword[0] - 'a')] != i + 1)
      return false;  // another keyword of the same length and first letter took its place
  }
  return true;
}
static_assert(keyword_index_holds_every_keyword());

// Exact, case-sensitive comparison with the one keyword of the word's length and first letter.
// The caller has checked that the word begins with a lower-case letter or a later byte.
Token lookup_keyword(std::string_view word) {
  if (word.size() > LONGEST_KEYWORD || word[0] > 'z') return TK_NONE;
  std::size_t entry = KEYWORD_INDEX[word.size()][static_cast<std::size_t>(word[0] - 'a')];
  if (entry == 0) return TK_NONE;
  std::string_view keyword = KEYWORDS[entry - 1];
  for (std::size_t i = 1; i < word.size(); ++i)
    if (keyword[i] != word[i]) return TK_NONE;
  return static_cast<Token>(TK_PREFIX + entry - 1);
}

bool is_all_digits(std::string_view word) {
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// comment: "/*" any bytes "*/"  -- no nesting; the first "*/" after the opener closes it.
// Returns the byte after the comment, or the end marker for a comment left open.
const char* skip_comment(const char* p, bool& unterminated) {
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

// A word's kind, and whether the language keeps less of it than was written. Keywords begin
// with a lower-case letter and constants with a digit, so a word's first byte rules out at
// least one of the two tests.
Lexeme sort_word(std::string_view word) {
  Lexeme token;
  token.length = static_cast<std::uint32_t>(word.size());
  if (word[0] >= 'a') {
    if (Token keyword = lookup_keyword(word); keyword != TK_NONE) {
      token.kind = keyword;
      return token;
    }
  } else if (word[0] <= '9' && is_all_digits(word)) {
    token.kind = TK_CONSTANT;
    if (word.size() > MAX_CONSTANT_LENGTH) token.flags = FLAG_CUT;
    return token;
  }
  token.kind = TK_IDENT;
  if (word.size() > MAX_NAME_LENGTH) token.flags = FLAG_CUT;
  return token;
}

}  // namespace

std::uint32_t scan(std::string_view source, std::vector<Lexeme>& tokens) {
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
      case BLANK: continue;  // passed above; not reached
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
        [[fallthrough]];  // a lone '/' is a stray byte
      case WORD:
      case STAR:
        p = scan_word(begin);
        if (p == begin) {
          // Nothing can start here: this one byte is a token of its own that no statement
          // accepts, so the parser reports it.
          token = {0, 1, TK_STRAY, 0};
          ++p;
        } else {
          token = sort_word({begin, static_cast<std::size_t>(p - begin)});
        }
        break;
    }
    token.offset = offset_of(begin);
    tokens.push_back(token);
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
