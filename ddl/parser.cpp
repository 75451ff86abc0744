// The parser: the prefix statement, struct headers and bodies by hand, every body statement
// through the statement templates; and the rules of each declaration (new_record, new_field,
// new_connection) as it is added to the model. Syntax errors are recovered from by skipping
// tokens to the next sync point; the end of the source is a sync point of every loop, so the
// parse always reaches it.
#include <array>
#include <cstring>
#include <string>
#include <unordered_set>

#include "dbd/c_names.h"
#include "dbd/record_layout.h"
#include "ddl/grammar.h"
#include "ddl/phases.h"

namespace ddl {

namespace {

class Parser {
 public:
  Parser(Analysis& a, Reporter& reporter, bool index_as_declared)
      : a_(a),
        report_(reporter),
        index_as_declared_(index_as_declared),
        person_(reporter.for_person()) {}

  // schema: prefix-statement { struct-definition }
  void parse_schema() {
    reserve_model();
    parse_prefix_statement();
    for (;;) {
      Header header = parse_struct_header();
      if (header == Header::end_of_source) break;
      if (header == Header::accepted) {
        parse_struct_body();
      } else if (person_) {
        skip_past_record();
      } else {
        skip_to_token(TK_RBRACE);
        read();  // the token after the brace goes with it
      }
      close_record();
    }
    close_record();
  }

 private:
  enum class Header { end_of_source, accepted, rejected };
  enum class Statement { end_of_body, complete, rejected };

  // The record whose body is being read, and what its declaration rules count.
  struct Current {
    bool open = false;
    std::uint32_t index = 0;
    std::uint16_t key_counter = 0;  // key number the next key field gets
    dbd::RecordLayout layout;       // its fields so far
  };

  // Room for as many declarations as the tokens could hold, so that the model's vectors are
  // never moved while they grow. Only what is used is touched, so a generous reserve costs
  // address space, not memory; but address space may be limited too (ulimit -v), so the room
  // follows the keywords a declaration begins with: a record takes a "struct", a field a
  // type's word, a connection a "connect". A source of millions of tokens that declare
  // nothing then reserves nothing.
  void reserve_model() {
    std::size_t count[TOKEN_KIND_COUNT] = {};
    for (const Lexeme& token : a_.tokens)
      ++count[token.kind];
    std::size_t type_words = 0;
    for (std::size_t kind = 0; kind < TOKEN_KIND_COUNT; ++kind)
      if (TOKEN_CLASSES[kind] == TokenClass::type) type_words += count[kind];
    a_.records.reserve(count[TK_STRUCT] + 1);
    a_.fields.reserve(type_words + 1);
    a_.connections.reserve(count[TK_CONNECT] + 1);
  }

  // --- reading tokens

  // The next token other than a comment. The end of the source is reported (once) where it
  // is not allowed, and after that every read returns TK_EOF: that is the sync point all
  // loops stop at. A cut word is reported as it is read, each time it is read.
  Token read(bool end_allowed = false) {
    for (;;) {
      const Lexeme& t = a_.tokens[next_];
      if (t.kind == TK_COMMENT) {
        ++next_;
        if (t.unterminated()) {
          if (person_)
            comment_never_closed(t);
          else
            end_of_source({t.offset, t.end()});
        } else if (person_) {
          check_comment_closed(t);
        }
        continue;
      }
      before_last_ = last_;
      last_ = next_;
      if (t.kind == TK_EOF) {
        if (!end_allowed) end_of_source({t.offset, t.offset});
        return TK_EOF;
      }
      ++next_;
      // For a person, a token read again after the recovery put it back is reported once.
      if (t.cut() && (!person_ || last_ >= cut_reported_)) {
        cut_reported_ = last_ + 1;
        report_cut_word(t);
      }
      return t.kind;
    }
  }

  void end_of_source(Span span) {
    if (ended_) return;
    ended_ = true;
    report_.error(ERR_END_OF_FILE, span, span.end, std::nullopt, true);
    if (person_ && current_.open && report_.last().number == ERR_END_OF_FILE) {
      const Record& record = a_.records[current_.index];
      report_.last().notes.push_back(
          {record.name_span, "record \"" + std::string(record.name) + "\" is not closed"});
    }
  }

  void report_cut_word(const Lexeme& t) {
    Span span{t.offset, t.end()};
    if (t.kind == TK_CONSTANT)
      report_.error(ERR_CONSTANT_TOO_BIG, span, t.offset, a_.text(t));
    else
      report_.warning(WARN_IDENTIFIER_TOO_LONG, span, t.offset, kept_text(a_.source, t));
  }

  const Lexeme& last() const { return a_.tokens[last_]; }
  Span last_span() const { return {last().offset, last().end()}; }
  std::string_view last_text() const { return kept_text(a_.source, last()); }
  bool at_end() const { return last().kind == TK_EOF; }

  void error(int code, std::optional<std::string_view> quoted = std::nullopt) {
    report_.error(code, last_span(), last().offset, quoted);
  }

  void skip_to_token(Token kind) {
    Token t;
    do
      t = read();
    while (t != kind && t != TK_EOF);
  }

  // --- the statements

  // prefix-statement: "prefix" (IDENT | CONSTANT) ";"   -- when absent, the prefix is "test"
  void parse_prefix_statement() {
    Token first = read();
    if (first == TK_EOF) return;
    if (first != TK_PREFIX) {
      report_.warning(WARN_NO_PREFIX, last_span(), last().offset);
      next_ = 0;  // the first token starts the first struct definition
      return;
    }
    a_.prefix.clear();  // a prefix statement without a name gives none
    Token name = read();
    if (name == TK_EOF) return;
    if (name != TK_IDENT && name != TK_CONSTANT) {
      error(ERR_UNEXPECTED_TOKEN, last_text());
      skip_to_token(TK_SEMICOLON);
      return;
    }
    std::string_view text = last_text();
    a_.prefix_span = last_span();
    if (text.size() > dbd::MAX_PREFIX_LENGTH) {
      text = text.substr(0, dbd::MAX_PREFIX_LENGTH);
      report_.warning(WARN_PREFIX_TOO_LONG, last_span(), last().offset, text);
    }
    a_.prefix = text;
    if (read() != TK_SEMICOLON && !at_end()) {
      if (!person_) return error(ERR_EXPECTING_SEMICOLON);
      unread();
      left_out(ERR_EXPECTING_SEMICOLON, "';'", ";");
    }
  }

  // struct-header: "struct" IDENT "{"
  Header parse_struct_header() {
    Token first = read(true);
    if (first == TK_EOF) return Header::end_of_source;
    std::uint32_t struct_token = last_;
    if (first != TK_STRUCT) {
      if (person_ && first == TK_IDENT && struct_left_out()) {
        new_record(struct_token);
        read();  // its '{'
        a_.records[current_.index].end_token = last_;
        return Header::accepted;
      }
      error(ERR_EXPECTING_STRUCT);
      return Header::rejected;
    }
    Token name = read();
    if (name == TK_EOF) return Header::end_of_source;
    if (name != TK_IDENT) {
      error(ERR_EXPECTING_IDENTIFIER);
      return Header::rejected;
    }
    new_record(struct_token);
    Token brace = read();
    a_.records[current_.index].end_token = last_;
    if (brace == TK_EOF) return Header::end_of_source;
    if (brace != TK_LBRACE) {
      if (person_ && (starts_statement(brace) || on_later_line())) {
        unread();
        left_out(ERR_EXPECTING_LBRACE, "'{'", " {");
        return Header::accepted;
      }
      error(ERR_EXPECTING_LBRACE);
      return Header::rejected;
    }
    return Header::accepted;
  }

  // struct-body: { statement } "}" ";"
  void parse_struct_body() {
    for (;;) {
      Statement statement = match_statement();
      if (statement == Statement::end_of_body) return;
      if (statement == Statement::rejected) continue;
      const StatementTemplate& row = STATEMENT_TEMPLATES[row_];
      if (row.connect)
        new_connection();
      else
        new_field(row);
    }
  }

  // statement: any row of STATEMENT_TEMPLATES, matched token by token through MATCH_TABLE,
  // the row walk done ahead for every place it can stand and every token.
  Statement match_statement() {
    using statement_grammar::ACCEPT;
    using statement_grammar::REJECT;
    identifiers_ = 0;
    constant_ = NONE;

    Token token = read();
    first_ = last_;
    if (token == TK_EOF) return Statement::end_of_body;
    if (token == TK_RBRACE) {
      if (person_) {
        expect_semicolon_after_brace();
        return Statement::end_of_body;
      }
      if (read() != TK_SEMICOLON && !at_end()) error(ERR_EXPECTING_SEMICOLON);
      return Statement::end_of_body;
    }
    if (person_ && (token == TK_STRUCT || token == TK_SEMICOLON) && body_left_open(token))
      return Statement::end_of_body;
    std::uint16_t state = 0, state_before = 0;
    for (;;) {
      std::uint16_t step = MATCH_TABLE[state][token];
      if (step == REJECT && token != TK_EOF && person_) {
        Token left_out = token_left_out(state, token);
        if (left_out != TK_NONE) {
          report_left_out(left_out);
          step = MATCH_TABLE[state][left_out];
          if (step & ACCEPT) {
            unread();
            row_ = step & ~ACCEPT;
            return Statement::complete;
          }
          state = step;
          continue;  // the same token from where the left-out one leads
        }
        Token meant = misspelt_keyword(state, token, last_, TK_NONE);
        if (meant != TK_NONE) {
          token = meant;  // read on as the keyword it was meant to be
          continue;
        }
        // A name taken as the field's name may have been its misspelt type ("unsigned shrot
        // age"): this token then reads as the name.
        if (state != 0 && a_.tokens[before_last_].kind == TK_IDENT &&
            misspelt_keyword(state_before, TK_IDENT, before_last_, token) != TK_NONE) {
          Token keyword = misspelt_keyword(state_before, TK_IDENT, before_last_, token, true);
          --identifiers_;
          state = MATCH_TABLE[state_before][keyword];
          continue;
        }
        reject_for_person(token);
        return at_end() ? Statement::end_of_body : Statement::rejected;
      }
      if (step == REJECT) {
        if (token == TK_EOF) return Statement::end_of_body;
        error(ERR_UNEXPECTED_TOKEN, last_text());
        skip_to_token(TK_SEMICOLON);
        return at_end() ? Statement::end_of_body : Statement::rejected;
      }
      if (token == TK_IDENT && identifiers_ < 2)
        identifier_[identifiers_++] = last_;
      else if (token == TK_CONSTANT)
        constant_ = last_;
      if (step & ACCEPT) {
        row_ = step & ~ACCEPT;
        return Statement::complete;
      }
      state_before = state;
      state = step;
      token = read();
    }
  }

  // --- a person's recovery: each mistake once, where it was made, and the reading goes on
  // from where the person plainly meant it to

  // Puts the token read last back, for the next read to return it again.
  void unread() {
    next_ = last_;
    last_ = before_last_;
  }

  // The kind of the next token other than a comment, without reading it.
  Token peek() const {
    std::uint32_t i = next_;
    while (a_.tokens[i].kind == TK_COMMENT)
      ++i;
    return a_.tokens[i].kind;
  }

  // Whether the token read last stands on a later line than the one before it.
  bool on_later_line() const {
    const Lexeme& before = a_.tokens[before_last_];
    return std::memchr(a_.source.data() + before.end(), '\n', last().offset - before.end()) !=
           nullptr;
  }

  static bool starts_statement(Token t) {
    return t == TK_KEY || t == TK_CONNECT || TOKEN_CLASSES[t] == TokenClass::type ||
           t == TK_RBRACE || t == TK_STRUCT;
  }

  static const char* token_words(Token t) {
    switch (t) {
      case TK_SEMICOLON: return "';'";
      case TK_RBRACKET: return "']'";
      default: return "'}'";
    }
  }

  // Reports that `what` was left out after the token before the one read last (it was put
  // back, so that is the token read last now), with the fix that inserts `insert` there.
  void left_out(int code, const char* what, const char* insert) {
    const Lexeme& after = last();
    Span at{after.end(), after.end()};
    report_.explained(
        code, std::string("expected ") + what + " after \"" + std::string(a_.text(after)) + '"', at,
        {}, {{at, insert}});
  }

  // The token a person left out before `token`, where the statement at `state` cannot take
  // it: the ';' that ends a statement, before a token that starts the next one or stands on a
  // later line; the ']' that closes a dimension, before the ';'. TK_NONE when it is neither.
  Token token_left_out(std::uint16_t state, Token token) const {
    using statement_grammar::REJECT;
    if (MATCH_TABLE[state][TK_SEMICOLON] != REJECT && (starts_statement(token) || on_later_line()))
      return TK_SEMICOLON;
    std::uint16_t closed = MATCH_TABLE[state][TK_RBRACKET];
    if (closed != REJECT && (closed & statement_grammar::ACCEPT) == 0 &&
        MATCH_TABLE[closed][token] != REJECT)
      return TK_RBRACKET;
    return TK_NONE;
  }

  void report_left_out(Token left) {
    const Lexeme& before = a_.tokens[before_last_];
    Span at{before.end(), before.end()};
    const char* insert = left == TK_SEMICOLON ? ";" : "]";
    int code = left == TK_SEMICOLON ? ERR_EXPECTING_SEMICOLON : ERR_UNEXPECTED_TOKEN;
    report_.explained(code,
                      std::string("expected ") + token_words(left) + " after \"" +
                          std::string(a_.text(before)) + '"',
                      at, {}, {{at, insert}});
  }

  // A name where the statement at `state` takes a keyword it is close to: reported with the
  // fix that spells the keyword, which is returned; TK_NONE for any other token.
  // With `follows`, the keyword must also take that token after it. Reports only when asked
  // (`report`) or when nothing must follow.
  Token misspelt_keyword(std::uint16_t state, Token token, std::uint32_t index, Token follows,
                         bool report = false) {
    using statement_grammar::REJECT;
    if (token != TK_IDENT) return TK_NONE;
    const Span span = span_of(index);
    Suggestion suggestion(a_.text(span));
    for (std::size_t k = TK_PREFIX; k <= LAST_KEYWORD; ++k) {
      std::uint16_t step = MATCH_TABLE[state][k];
      if (step == REJECT) continue;
      if (follows != TK_NONE &&
          ((step & statement_grammar::ACCEPT) || MATCH_TABLE[step][follows] == REJECT))
        continue;
      suggestion.consider(KEYWORDS[k - TK_PREFIX]);
    }
    if (suggestion.best().empty()) return TK_NONE;
    if (report || follows == TK_NONE)
      report_.explained(ERR_UNEXPECTED_TOKEN,
                        '"' + std::string(a_.text(span)) + "\" is not a keyword" +
                            did_you_mean(suggestion.best()),
                        span, {}, {{span, std::string(suggestion.best())}});
    for (std::size_t k = TK_PREFIX; k <= LAST_KEYWORD; ++k)
      if (KEYWORDS[k - TK_PREFIX] == suggestion.best()) return static_cast<Token>(k);
    return TK_NONE;
  }

  // A token no statement takes where it stands: reported, and skipped with the rest of its
  // statement. The reading picks up after the statement's
  // ';', or at the '}' or "struct" that ends the body.
  void reject_for_person(Token token) {
    report_.explained(ERR_UNEXPECTED_TOKEN, "unexpected token \"" + std::string(last_text()) + '"',
                      last_span());
    if (token == TK_STRUCT || token == TK_RBRACE) {
      unread();  // it ends the body
      return;
    }
    for (Token t = token; t != TK_SEMICOLON && t != TK_EOF; t = read()) {
      Token next = peek();
      if (next == TK_RBRACE || next == TK_STRUCT) break;
    }
  }

  // A ';' after the body's '}': its absence is reported after the brace, and the token read
  // instead is left for the next declaration.
  void expect_semicolon_after_brace() {
    if (read(true) == TK_SEMICOLON) return;
    unread();
    left_out(ERR_EXPECTING_SEMICOLON, "';'", ";");
  }

  // At the start of a statement, "struct" or a ';' followed by "struct" or the end: the
  // record's '}' was left out. Reported where it belongs, and the body ends there.
  bool body_left_open(Token token) {
    if (token == TK_SEMICOLON && peek() != TK_STRUCT && peek() != TK_EOF) return false;
    const Record& record = a_.records[current_.index];
    std::string name(record.name);
    if (token == TK_SEMICOLON) {
      Span at{last().offset, last().offset};
      report_.explained(ERR_UNEXPECTED_TOKEN,
                        "expected '}' before ';' to close record \"" + name + '"', last_span(),
                        {{record.name_span, "record \"" + name + "\" begins here"}}, {{at, "}"}});
      return true;
    }
    const Lexeme& before = a_.tokens[before_last_];
    Span at{before.end(), before.end()};
    report_.explained(
        ERR_UNEXPECTED_TOKEN, "expected \"};\" to close record \"" + name + "\" before \"struct\"",
        last_span(), {{record.name_span, "record \"" + name + "\" begins here"}}, {{at, "\n};"}});
    unread();
    return true;
  }

  // A name followed by '{' where a record begins: "struct" was left out before it.
  bool struct_left_out() {
    if (peek() != TK_LBRACE) return false;
    Span at{last().offset, last().offset};
    report_.explained(ERR_EXPECTING_STRUCT,
                      "expected \"struct\" before \"" + std::string(last_text()) + '"', last_span(),
                      {}, {{at, "struct "}});
    return true;
  }

  // After a header that is not one: the tokens up to the end of the record it began ("}"
  // and its ';'), or up to the next "struct".
  void skip_past_record() {
    for (Token t = last().kind; t != TK_EOF; t = read(true)) {
      if (t == TK_RBRACE) {
        if (peek() == TK_SEMICOLON) read();
        return;
      }
      if (peek() == TK_STRUCT) return;
    }
  }

  // Where a comment's first line ends, before the blanks at its end: where a person who left
  // it unclosed meant it to end.
  std::uint32_t first_line_end(const Lexeme& t) const {
    std::string_view text = a_.text(t);
    std::size_t end = std::min(text.find('\n'), text.size());
    while (end > 2 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
      --end;
    return static_cast<std::uint32_t>(t.offset + end);
  }

  // An unclosed comment: reported at its "/*", once, with the fix that closes it where its
  // first line ends. Where it runs to the end of the source, the end is not reported again.
  void comment_never_closed(const Lexeme& t) {
    if (comment_reported_) return;
    comment_reported_ = true;
    if (a_.tokens[next_].kind == TK_EOF) ended_ = true;
    std::uint32_t close_at = first_line_end(t);
    report_.explained(ERR_END_OF_FILE, "this comment is never closed", {t.offset, t.offset + 2}, {},
                      {{{close_at, close_at}, " */"}});
  }

  // A comment over several lines that holds another "/*" after its first line ends at that
  // other comment's end: most likely it was meant to end on its first line. Where the source
  // reads without error so, that is a warning (the compiler accepts it).
  void check_comment_closed(const Lexeme& t) {
    std::string_view text = a_.text(t);
    std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos || text.find("/*", line_end) == std::string_view::npos)
      return;
    std::uint32_t close_at = first_line_end(t);
    report_.suspicion(
        "this comment holds another \"/*\" and ends with that one: is it closed "
        "where it should be?",
        {t.offset, t.offset + 2}, {{{close_at, close_at}, " */"}});
  }

  // --- the declaration rules

  Span span_of(std::uint32_t token) const {
    const Lexeme& t = a_.tokens[token];
    return {t.offset, t.end()};
  }
  std::string_view kept(std::uint32_t token) const {
    return kept_text(a_.source, a_.tokens[token]);
  }
  // The statement being matched, from its first token to the last one read.
  Span statement_span() const { return {a_.tokens[first_].offset, last().end()}; }

  // Reports a full 16-bit count, where the compiler stops; the analysis goes on.
  void check_room(std::size_t count, const char* what, Span span) {
    if (count >= dbd::MAX_COUNT) report_full(what, span);
  }
  // Kept out of line: it builds a message, and check_room runs for every declaration.
  [[gnu::noinline]] void report_full(const char* what, Span span) {
    report_.fatal("more than " + std::to_string(dbd::MAX_COUNT) + " " + what, span);
  }

  // A record or field name is declared as such in the C header, so one that C reads as
  // something else (a pointer, a bit-field, two members) is warned about. It is the first rule
  // of a declaration: the name comes before the dimension, and the warning is seen also when
  // the declaration then stops the compiler.
  void check_c_identifier(std::string_view name, Span span) {
    if (!dbd::is_c_identifier(name)) report_.warning(WARN_NOT_C_IDENTIFIER, span, span.begin, name);
  }

  void new_record(std::uint32_t struct_token) {
    close_record();
    auto index = static_cast<std::uint32_t>(a_.records.size());
    Record& record = a_.records.emplace_back();
    record.name = last_text();
    record.name_span = last_span();
    record.declaration = {a_.tokens[struct_token].offset, last().end()};
    record.first_field = static_cast<std::uint32_t>(a_.fields.size());
    record.first_connection = static_cast<std::uint32_t>(a_.connections.size());
    record.first_token = struct_token;
    record.end_token = last_;
    check_c_identifier(record.name, last_span());
    std::uint32_t duplicate = NONE;
    if (index_as_declared_ && !NameIndex::insert(a_, index)) {
      report_.error(ERR_STRUCTURE_DEFINED, last_span(), last().offset, record.name, true);
      if (person_ && report_.last().number == ERR_STRUCTURE_DEFINED) {
        auto first = static_cast<std::size_t>(NameIndex::find(a_, record.name));
        report_.last().notes.push_back({a_.records[first].name_span, "first defined here"});
        duplicate = static_cast<std::uint32_t>(a_.diagnostics.size() - 1);
      }
    }
    duplicate_ = duplicate;
    check_room(index, "records", last_span());
    current_ = {true, index, 0, {}};
    if (!members_.empty()) members_.clear();
  }

  // Ends the current record's declaration at the last token read.
  void close_record() {
    if (!current_.open) return;
    a_.records[current_.index].declaration.end = last().end();
    current_.open = false;
  }

  // The field's dimension: 1 without a constant. A constant of 0, one above 65535 or one that
  // makes the field longer than 65535 bytes is an error (the record layout's dimension
  // faults), and the field gets dimension 1.
  std::uint16_t checked_dimension(const dbd::FieldType& type) {
    if (constant_ == NONE) return 1;
    std::string_view digits = kept(constant_);
    Span span = span_of(constant_);
    // The scanner keeps at most ten digits, so the value fits 64 bits.
    std::uint64_t value = 0;
    for (char digit : digits)
      value = value * 10 + static_cast<unsigned>(digit - '0');
    switch (dbd::dimension_fault(value, type.element_size)) {
      case dbd::DimensionFault::none: return static_cast<std::uint16_t>(value);
      case dbd::DimensionFault::zero:
        report_.error(ERR_INVALID_CONSTANT, span, last().offset, digits);
        break;
      case dbd::DimensionFault::too_many:
        report_.error(ERR_CONSTANT_SIZE, span, last().offset);
        break;
      case dbd::DimensionFault::field_too_long:
        report_.error(ERR_FIELD_SIZE, span, last().offset);
        break;
    }
    return 1;
  }

  void new_field(const StatementTemplate& row) {
    Span name_span = span_of(identifier_[0]);
    check_c_identifier(kept(identifier_[0]), name_span);
    check_room(a_.fields.size(), "fields", name_span);
    const dbd::FieldType& type = dbd::FIELD_TYPES[row.type];
    Record& record = a_.records[current_.index];
    Field& field = a_.fields.emplace_back();
    field.name = kept(identifier_[0]);
    field.name_span = name_span;
    field.declaration = statement_span();
    field.first_token = first_;
    field.end_token = last_;
    field.record = current_.index;
    field.type = static_cast<std::uint8_t>(row.type);
    if (row.key) {
      field.key = true;
      field.key_number = current_.key_counter++;
    }
    field.dimension = checked_dimension(type);
    // Within the limits a field's length and offset fit their 16 and 32 bits; past them (an
    // analysis goes on after the compiler stops) they are what the file's fields would hold.
    field.size = static_cast<std::uint16_t>(dbd::field_length(type, field.dimension));
    // Like the file's 16-bit length, the length a record is checked against wraps past
    // 65535, so a record that overflowed once is checked from the wrapped value on.
    dbd::RecordLayout::Placed placed = current_.layout.append(field.size);
    field.offset = static_cast<std::uint32_t>(placed.offset);
    record.size = static_cast<std::uint32_t>(current_.layout.size());
    ++record.field_count;
    if (!placed.fits) report_.error(ERR_RECORD_SIZE, field.declaration, last().offset);
  }

  void new_connection() {
    Record& record = a_.records[current_.index];
    std::string_view member = kept(identifier_[0]);
    Span member_span = span_of(identifier_[0]);
    if (record.name == member) {
      if (person_ && duplicate_ != NONE) {
        // The record defined twice was most likely meant to have another name.
        a_.diagnostics[duplicate_].notes.push_back(
            {member_span, "connects to its own name: was this record meant to be another?"});
        return;
      }
      report_.error(ERR_SELF_CONNECTION, member_span, last().offset);
      return;
    }
    if (connects_to(record, member)) {
      report_.error(ERR_CONNECTION_MADE, member_span, last().offset, member);
      if (person_ && report_.last().number == ERR_CONNECTION_MADE)
        note_first_connection(record, member);
      return;
    }
    check_room(a_.connections.size(), "connections", member_span);
    Connection& c = a_.connections.emplace_back();
    c.owner = current_.index;
    c.member_name = member;
    c.member_span = member_span;
    if (identifiers_ == 2) {
      c.key_name = kept(identifier_[1]);
      c.key_span = span_of(identifier_[1]);
    }
    c.statement = statement_span();
    ++record.connection_count;
  }

  void note_first_connection(const Record& record, std::string_view member) {
    for (const Connection& c : a_.connections_of(record))
      if (c.member_name == member) {
        report_.last().notes.push_back({c.member_span, "first made here"});
        return;
      }
  }

  // Whether the record's body already connects to `member`. A body's few connections are
  // compared one by one; past a few dozen, a set of their names answers instead.
  bool connects_to(const Record& record, std::string_view member) {
    constexpr std::size_t kLinearUpTo = 32;
    const Connection* first = a_.connections.data() + record.first_connection;
    if (record.connection_count <= kLinearUpTo) {
      for (std::size_t i = 0; i < record.connection_count; ++i)
        if (same_name(first[i].member_name, member)) return true;
      return false;
    }
    if (members_.empty())
      for (std::size_t i = 0; i < record.connection_count; ++i)
        members_.emplace(first[i].member_name);
    return !members_.emplace(member).second;
  }

  static constexpr std::uint32_t NONE = ~std::uint32_t{0};

  Analysis& a_;
  Reporter& report_;
  const bool index_as_declared_;
  const bool person_;               // the diagnostics are for a person
  std::uint32_t next_ = 0;          // the token read() looks at next
  std::uint32_t last_ = 0;          // the token read() returned last
  std::uint32_t before_last_ = 0;   // the one it returned before that
  std::uint32_t cut_reported_ = 0;  // cut words before this token are reported
  // For a person, while the current record is one defined twice: its diagnostic.
  std::uint32_t duplicate_ = NONE;
  bool ended_ = false;             // the end of the source was reported
  bool comment_reported_ = false;  // a comment never closed was
  Current current_;
  // The statement being matched: its row and the tokens it names.
  std::size_t row_ = 0;
  std::uint32_t first_ = 0;  // its first token
  std::uint32_t identifier_[2] = {NONE, NONE};
  std::uint32_t identifiers_ = 0;
  std::uint32_t constant_ = NONE;
  std::unordered_set<std::string_view> members_;  // of the current record, past a few dozen
};

}  // namespace

void parse(Analysis& analysis, Reporter& reporter, bool index_as_declared) {
  Parser(analysis, reporter, index_as_declared).parse_schema();
}

}  // namespace ddl
