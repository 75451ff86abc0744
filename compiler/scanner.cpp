// The scanner. Bytes are sorted by a 256-entry class table; the end marker after the last
// byte is what stops every loop, so no loop counts bytes and none looks past the marker.
#include "compiler/scanner.h"

#include <array>

#include "dbd/dbd_format.h"

namespace schemac {

namespace {

// STAR is the word byte '*', kept apart because a word ends before any byte followed by it.
enum ByteClass : std::uint8_t { BLANK, NEWLINE, END, PUNCT, SLASH, WORD, STAR };

// Words are made of the bytes a name may hold; the other printable bytes but the blank
// are the punctuation and '/'.
constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (int b = 0; b < 256; ++b)
    classes[b] = dbd::is_name_byte(static_cast<unsigned char>(b)) ? WORD : BLANK;
  classes['\n'] = NEWLINE;
  classes[static_cast<unsigned char>(END_MARKER)] = END;
  for (char c : {'{', '}', '[', ']', ';'})
    classes[static_cast<unsigned char>(c)] = PUNCT;
  classes['/'] = SLASH;
  classes['*'] = STAR;
  return classes;
}
constexpr std::array<ByteClass, 256> BYTE_CLASS = make_byte_classes();
static_assert(BYTE_CLASS[0x00] == BLANK && BYTE_CLASS[0x7F] == BLANK && BYTE_CLASS[0x80] == BLANK);
static_assert(BYTE_CLASS['*'] == STAR && BYTE_CLASS['\r'] == BLANK && BYTE_CLASS[0x1A] == END);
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

bool is_word_byte(char c) {
  ByteClass k = BYTE_CLASS[static_cast<unsigned char>(c)];
  return k == WORD || k == STAR;
}

ByteClass class_of(char c) {
  return BYTE_CLASS[static_cast<unsigned char>(c)];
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

}  // namespace

Scanner::Scanner(const SourceBuffer& source, Diagnostics& diagnostics)
    : start_(source.bytes.data()), position_(start_), diagnostics_(diagnostics) {}

void Scanner::rewind_source() {
  position_ = start_;
  diagnostics_.set_line(1);
}

// comment: "/*" any bytes "*/"  -- no nesting; the first "*/" after the opener closes it.
void Scanner::skip_comment() {
  const char* p = position_ + 2;
  for (;;) {
    char c = *p;
    if (c == '*' && p[1] == '/') {
      position_ = p + 2;
      return;
    }
    if (c == '\n') diagnostics_.next_line();
    if (c == END_MARKER) {
      position_ = p;
      diagnostics_.fatal_error(ERR_END_OF_FILE);
    }
    ++p;
  }
}

// Most bytes between tokens are indentation and line feeds: one tight loop passes them and
// counts the lines, instead of a turn of the token switch for each.
void Scanner::skip_blanks_and_lines() {
  const char* p = position_;
  int lines = 0;
  for (;;) {
    ByteClass k = class_of(*p);
    if (k == BLANK) {
      ++p;
    } else if (k == NEWLINE) {
      ++lines;
      ++p;
    } else {
      break;
    }
  }
  position_ = p;
  if (lines) diagnostics_.set_line(diagnostics_.line() + lines);
}

Token Scanner::next_token(bool end_allowed) {
  for (;;) {
    skip_blanks_and_lines();
    char c = *position_;
    switch (class_of(c)) {
      case END:
        if (end_allowed) return TK_EOF;
        diagnostics_.fatal_error(ERR_END_OF_FILE);
      case NEWLINE:
      case BLANK: continue;  // passed above; not reached
      case SLASH:
        if (position_[1] == '*') {
          skip_comment();
          continue;
        }
        return scan_word();  // a lone '/' becomes a stray token there
      case PUNCT:
        text_ = {position_, 1};
        ++position_;
        return punctuation_kind(c);
      case WORD:
      case STAR: return scan_word();
    }
  }
}

// word: word bytes, each not directly followed by '*'.
Token Scanner::scan_word() {
  // The loops run on a local pointer: through the member, every byte read could alias it
  // and the compiler would store and load it again for each byte.
  const char* begin = position_;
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
  position_ = p;
  if (position_ == begin) {
    // Nothing could start here: hand back this one byte so the parser can report it.
    text_ = {position_, 1};
    ++position_;
    return TK_STRAY;
  }
  std::string_view word(begin, static_cast<std::size_t>(position_ - begin));
  text_ = word;

  // Keywords begin with a lower-case letter and constants with a digit, so a word's first
  // byte rules out at least one of the two tests.
  if (begin[0] >= 'a') {
    if (Token keyword = lookup_keyword(word); keyword != TK_NONE) return keyword;
  } else if (begin[0] <= '9' && is_all_digits(word)) {
    if (word.size() > MAX_CONSTANT_LENGTH) {
      diagnostics_.report_error(ERR_CONSTANT_TOO_BIG, word);
      text_ = word.substr(0, MAX_CONSTANT_LENGTH);
    }
    return TK_CONSTANT;
  }
  if (word.size() > MAX_IDENTIFIER_LENGTH) {
    text_ = word.substr(0, MAX_IDENTIFIER_LENGTH);
    diagnostics_.report_warning(WARN_IDENTIFIER_TOO_LONG, text_);
  }
  return TK_IDENT;
}

}  // namespace schemac
