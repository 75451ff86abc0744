// The forgiving reading: one walk over the tokens with a small state for the top level and the
// statement table's matcher (grammar.h) for bodies. What may come at the offset is read off
// the state the walk is in when it reaches it.
#include "ddl/outline.h"

#include "ddl/grammar.h"

namespace ddl {

namespace {

enum class Place { top, prefix_name, prefix_end, header, brace, body, after_body };

class Walk {
 public:
  Walk(const Analysis& a, std::uint32_t offset) : a_(a), offset_(offset) {}

  Outline run() {
    for (std::size_t t = 0; t < a_.tokens.size(); ++t) {
      const Lexeme& token = a_.tokens[t];
      if (token.kind == TK_EOF) break;
      if (!taken_ && reaches_offset(token)) take_next(token);
      if (token.kind == TK_COMMENT) continue;
      step(token);
      seen_code_ = true;
    }
    if (!taken_) take_next(Lexeme{offset_, 0, TK_EOF, 0});
    return std::move(out_);
  }

 private:
  const Analysis& a_;
  const std::uint32_t offset_;
  Outline out_;
  bool taken_ = false;
  bool seen_code_ = false;
  Place place_ = Place::top;
  std::int32_t record_ = -1;
  std::uint16_t state_ = 0;               // the matcher's state in a body statement
  std::vector<const Lexeme*> statement_;  // the body statement's tokens so far

  // Whether `token` is the first one at or after the offset, or the word the offset is in
  // or at the end of.
  bool reaches_offset(const Lexeme& token) const {
    if (token.offset >= offset_) return true;
    if (token.kind == TK_COMMENT)
      return offset_ < token.end() || (token.unterminated() && offset_ == token.end());
    const TokenClass c = TOKEN_CLASSES[token.kind];
    const bool word = c == TokenClass::name || c == TokenClass::constant ||
                      c == TokenClass::keyword || c == TokenClass::type;
    return word && offset_ <= token.end();
  }

  void take_next(const Lexeme& token) {
    taken_ = true;
    NextTokens& next = out_.next;
    if (token.kind == TK_COMMENT && token.offset < offset_) {
      next.in_comment = true;
      return;
    }
    next.statement_begin = statement_.empty() ? offset_ : statement_.front()->offset;
    switch (place_) {
      case Place::top:
        next.kinds.set(TK_STRUCT);
        if (!seen_code_) next.kinds.set(TK_PREFIX);
        break;
      case Place::prefix_name:
      case Place::header: next.kinds.set(TK_IDENT); break;
      case Place::prefix_end:
      case Place::after_body: next.kinds.set(TK_SEMICOLON); break;
      case Place::brace: next.kinds.set(TK_LBRACE); break;
      case Place::body:
        next.record = record_;
        for (std::size_t kind = 0; kind < TOKEN_KIND_COUNT; ++kind)
          if (MATCH_TABLE[state_][kind] != statement_grammar::REJECT) next.kinds.set(kind);
        if (state_ == 0) next.kinds.set(TK_RBRACE);
        for (const Lexeme* t : statement_)
          next.statement.push_back(t->kind);
        if (statement_.size() == 3 && statement_[0]->kind == TK_CONNECT &&
            statement_[2]->kind == TK_KEY)
          next.member = a_.text(*statement_[1]);
        break;
    }
  }

  void step(const Lexeme& token) {
    switch (place_) {
      case Place::top:
        if (token.kind == TK_PREFIX) place_ = Place::prefix_name;
        if (token.kind == TK_STRUCT) place_ = Place::header;
        return;
      case Place::prefix_name:
        place_ = token.kind == TK_IDENT ? Place::prefix_end : Place::top;
        if (token.kind != TK_IDENT) step(token);
        return;
      case Place::prefix_end:
        place_ = Place::top;
        if (token.kind != TK_SEMICOLON) step(token);
        return;
      case Place::header:
        out_.records.push_back({});
        record_ = static_cast<std::int32_t>(out_.records.size() - 1);
        place_ = Place::brace;
        if (token.kind == TK_IDENT)
          out_.records.back().name = a_.text(token);
        else
          step(token);
        return;
      case Place::brace:
        open_body();
        if (token.kind != TK_LBRACE) step(token);
        return;
      case Place::body: body_step(token); return;
      case Place::after_body:
        place_ = Place::top;
        if (token.kind != TK_SEMICOLON) step(token);
        return;
    }
  }

  void open_body() {
    place_ = Place::body;
    state_ = 0;
    statement_.clear();
  }

  void body_step(const Lexeme& token) {
    if (token.kind == TK_STRUCT || (token.kind == TK_RBRACE)) {
      // The end of the body, its last statement finished or not.
      place_ = token.kind == TK_STRUCT ? Place::header : Place::after_body;
      statement_.clear();
      state_ = 0;
      return;
    }
    std::uint16_t next = MATCH_TABLE[state_][token.kind];
    if (next == statement_grammar::REJECT && state_ != 0) {
      // A broken statement: the token may begin the next one.
      state_ = 0;
      statement_.clear();
      if (token.kind == TK_SEMICOLON) return;
      next = MATCH_TABLE[0][token.kind];
    }
    if (next == statement_grammar::REJECT) return;  // begins no statement: passed over
    statement_.push_back(&token);
    if (next & statement_grammar::ACCEPT) {
      finish(STATEMENT_TEMPLATES[next & ~statement_grammar::ACCEPT]);
      state_ = 0;
      statement_.clear();
    } else {
      state_ = next;
    }
  }

  // A complete statement of the given row: its field or connection joins the record.
  void finish(const StatementTemplate& row) {
    OutlineRecord& record = out_.records[static_cast<std::size_t>(record_)];
    if (row.connect) {
      OutlineConnection c{a_.text(*statement_[1]), {}, statement_[0]->offset};
      if (statement_.size() == 5) c.key = a_.text(*statement_[3]);
      record.connections.push_back(c);
      return;
    }
    OutlineField f;
    f.key = row.key;
    f.type = row.type;
    for (std::size_t i = 0; i < statement_.size(); ++i) {
      if (statement_[i]->kind == TK_IDENT) f.name = a_.text(*statement_[i]);
      if (statement_[i]->kind == TK_CONSTANT) f.dimension = a_.text(*statement_[i]);
    }
    record.fields.push_back(f);
  }
};

}  // namespace

const OutlineRecord* Outline::find(std::string_view name) const {
  for (const OutlineRecord& r : records)
    if (r.name == name) return &r;
  return nullptr;
}

Outline outline(const Analysis& analysis, std::uint32_t offset) {
  return Walk(analysis, offset).run();
}

}  // namespace ddl
