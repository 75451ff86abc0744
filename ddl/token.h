// The tokens of a data definition source: their kinds (the numbers the statement templates
// are written in), the keywords, the byte that ends a source, the longest words the language
// keeps, and the token as a value (kind, where it stands, what the scanner noticed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "dbd/dbd_format.h"

namespace ddl {

enum Token : std::uint8_t {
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
  TK_DOUBLE = 19,  // the last keyword (LAST_KEYWORD below): a new one is added after it
  // A byte that can begin no token: a '/' that opens no comment, or a word byte directly
  // followed by '*'. It is a one-byte token that no statement accepts.
  TK_STRAY,
  // "/*" up to and including the first "*/" after it (or to the end of the source). The
  // parser passes over comments; they are kept for descriptions and editors.
  TK_COMMENT,
};
inline constexpr std::size_t TOKEN_KIND_COUNT = TK_COMMENT + 1;

// What opens and closes a comment (the scanner matches these bytes; the editors' grammars are
// written from them).
inline constexpr std::string_view COMMENT_OPEN = "/*";
inline constexpr std::string_view COMMENT_CLOSE = "*/";

// The keywords are the kinds TK_PREFIX to LAST_KEYWORD: a keyword's kind is its index in
// KEYWORDS plus TK_PREFIX.
inline constexpr Token LAST_KEYWORD = TK_DOUBLE;
inline constexpr std::string_view KEYWORDS[] = {"prefix",   "connect", "key",   "struct",
                                                "unsigned", "char",    "int",   "short",
                                                "long",     "float",   "double"};
static_assert(std::size(KEYWORDS) == LAST_KEYWORD - TK_PREFIX + 1 && TK_STRAY == LAST_KEYWORD + 1);

// What each kind of token is to a reader, as an editor colours it and completion offers it:
// a statement's keyword, a type's word, a name, a constant, punctuation, a comment. Which
// keywords are types' words is checked against the field type table (grammar.h).
enum class TokenClass : std::uint8_t {
  none,         // no token, the end of the source
  punctuation,  // { } [ ] ;
  name,
  constant,
  keyword,  // a statement's keyword: prefix, connect, key, struct
  type,     // a word of a field's type
  comment,
  stray,  // a byte that begins no token
};
inline constexpr std::array<TokenClass, TOKEN_KIND_COUNT> TOKEN_CLASSES = {
    TokenClass::none,        TokenClass::punctuation, TokenClass::punctuation,
    TokenClass::punctuation, TokenClass::punctuation, TokenClass::punctuation,
    TokenClass::none,        TokenClass::name,        TokenClass::constant,
    TokenClass::keyword,     TokenClass::keyword,     TokenClass::keyword,
    TokenClass::keyword,     TokenClass::type,        TokenClass::type,
    TokenClass::type,        TokenClass::type,        TokenClass::type,
    TokenClass::type,        TokenClass::type,        TokenClass::stray,
    TokenClass::comment};
static_assert(TOKEN_CLASSES[TK_SEMICOLON] == TokenClass::punctuation &&
              TOKEN_CLASSES[TK_EOF] == TokenClass::none &&
              TOKEN_CLASSES[TK_IDENT] == TokenClass::name &&
              TOKEN_CLASSES[TK_CONSTANT] == TokenClass::constant &&
              TOKEN_CLASSES[TK_STRAY] == TokenClass::stray &&
              TOKEN_CLASSES[TK_COMMENT] == TokenClass::comment);

// The byte that ends a source: nothing after it is read.
inline constexpr char END_MARKER = 0x1A;

// The longest constant and name the language keeps; a longer word is cut to this many bytes.
// A name's limit is that of the definition file's name fields.
inline constexpr std::size_t MAX_CONSTANT_LENGTH = 10;
inline constexpr std::size_t MAX_NAME_LENGTH = dbd::MAX_NAME_LENGTH;
static_assert(MAX_NAME_LENGTH == 31);

// The longest source: one byte more, all line feeds, would number its last line beyond what
// an int holds. Offsets into a source fit 32 bits.
inline constexpr std::size_t MAX_SOURCE_SIZE = 2147483646;

// What the scanner noticed about a token, for the parser to report when it reads it.
enum TokenFlag : std::uint8_t {
  FLAG_CUT = 1,           // a name or constant longer than the language keeps
  FLAG_UNTERMINATED = 2,  // a comment that runs to the end of the source
};

// One token: where it stands in the source and how many bytes it covers (a whole word,
// even when the language keeps only its start).
struct Lexeme {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  Token kind = TK_NONE;
  std::uint8_t flags = 0;

  std::uint32_t end() const { return offset + length; }
  bool cut() const { return (flags & FLAG_CUT) != 0; }
  bool unterminated() const { return (flags & FLAG_UNTERMINATED) != 0; }
};

// The tokens of one source, in order. A block of plain memory that the scanner fills through a
// pointer: it is reserved generously up front, and the pages of it that no token reaches are
// never touched, so they cost no resident memory. A large list lies in huge pages
// (io/large_memory.h). Read like a vector.
class TokenList {
 public:
  TokenList() = default;
  TokenList(TokenList&& other) noexcept { take(other); }
  TokenList& operator=(TokenList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;
  ~TokenList() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Lexeme& operator[](std::size_t i) const { return block_[i]; }
  const Lexeme& back() const { return block_[size_ - 1]; }
  const Lexeme* begin() const { return block_; }
  const Lexeme* end() const { return block_ + size_; }

  // For the scanner: room for at least `capacity` tokens, keeping those there are (throws
  // std::bad_alloc); the block to write them in; and how many of its slots now hold tokens.
  std::size_t capacity() const { return capacity_; }
  void reserve(std::size_t capacity);
  Lexeme* block() { return block_; }
  void set_size(std::size_t size) { size_ = size; }

 private:
  void take(TokenList& other) {
    block_ = other.block_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.block_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  void release();

  Lexeme* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The bytes of a token as the language keeps them: a name cut to MAX_NAME_LENGTH, a
// constant to MAX_CONSTANT_LENGTH, anything else whole.
inline std::string_view kept_text(std::string_view source, const Lexeme& token) {
  std::string_view text = source.substr(token.offset, token.length);
  if (!token.cut()) return text;
  return text.substr(0, token.kind == TK_CONSTANT ? MAX_CONSTANT_LENGTH : MAX_NAME_LENGTH);
}

}  // namespace ddl
