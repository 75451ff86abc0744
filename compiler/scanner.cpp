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

// The keywords of each length, as indexes into KEYWORDS, so a word is compared only with the
// few keywords as long as it is.
constexpr std::size_t LONGEST_KEYWORD = 8;
struct KeywordBucket {
  std::uint8_t count = 0;
  std::uint8_t index[3] = {};
};
constexpr std::array<KeywordBucket, LONGEST_KEYWORD + 1> make_keyword_buckets() {
  std::array<KeywordBucket, LONGEST_KEYWORD + 1> buckets{};
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i) {
    KeywordBucket& bucket = buckets[KEYWORDS[i].size()];
    bucket.index[bucket.count++] = static_cast<std::uint8_t>(i);
  }
  return buckets;
}
constexpr std::array<KeywordBucket, LONGEST_KEYWORD + 1> KEYWORD_BUCKETS = make_keyword_buckets();
static_assert(KEYWORD_BUCKETS[6].count == 3 && KEYWORD_BUCKETS[8].count == 1);

// Exact, case-sensitive comparison with each keyword of the word's length.
Token lookup_keyword(std::string_view word) {
  if (word.size() > LONGEST_KEYWORD) return TK_NONE;
  const KeywordBucket& bucket = KEYWORD_BUCKETS[word.size()];
  for (std::size_t k = 0; k < bucket.count; ++k) {
    std::string_view keyword = KEYWORDS[bucket.index[k]];
    if (keyword[0] == word[0] && keyword == word)
      return static_cast<Token>(TK_PREFIX + bucket.index[k]);
  }
  return TK_NONE;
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
  position_ += 2;
  for (;;) {
    char c = *position_;
    if (c == '*' && position_[1] == '/') {
      position_ += 2;
      return;
    }
    if (c == '\n') diagnostics_.next_line();
    if (c == END_MARKER) diagnostics_.fatal_error(ERR_END_OF_FILE);
    ++position_;
  }
}

Token Scanner::next_token(bool end_allowed) {
  for (;;) {
    char c = *position_;
    switch (class_of(c)) {
      case END:
        if (end_allowed) return TK_EOF;
        diagnostics_.fatal_error(ERR_END_OF_FILE);
      case NEWLINE:
        diagnostics_.next_line();
        ++position_;
        continue;
      case BLANK: ++position_; continue;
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
  const char* begin = position_;
  // Most words hold no '*': run over the other word bytes first. The byte that stops the run
  // is no '*', so none of the bytes passed is followed by one.
  while (class_of(*position_) == WORD)
    ++position_;
  if (*position_ == '*') {
    // Go over the stretch again with the whole rule; it ends before any byte followed by '*'.
    position_ = begin;
    while (is_word_byte(*position_) && position_[1] != '*')
      ++position_;
  }
  if (position_ == begin) {
    // Nothing could start here: hand back this one byte so the parser can report it.
    text_ = {position_, 1};
    ++position_;
    return TK_STRAY;
  }
  std::string_view word(begin, static_cast<std::size_t>(position_ - begin));
  text_ = word;

  if (Token keyword = lookup_keyword(word); keyword != TK_NONE) return keyword;
  if (is_all_digits(word)) {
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
