// analyze: the phases in order over one source, each adding to the one Analysis.
#include "ddl/analysis.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ddl/phases.h"
#include "ddl/scanner.h"

namespace ddl {

namespace {

// Everything parsing adds, for the source to be parsed again; the tokens stay.
void forget_model(Analysis& a) {
  a.diagnostics.clear();
  a.error_count = 0;
  a.left_out = 0;
  a.stopped = false;
  a.prefix = "test";
  a.prefix_span = {};
  a.records.clear();
  a.fields.clear();
  a.connections.clear();
}

// Everything an analysis holds, for another source to be read into it; the lists keep their
// room.
void forget_all(Analysis& a) {
  forget_model(a);
  a.source = {};
  a.tokens.set_size(0);
  a.lines.reset({});
  a.name_order.clear();
  a.chains_built = false;
  a.owners.clear();
  a.members.clear();
  a.out_of_memory = false;
  a.name_index.clear();
  a.own_copy = {};
}

// Where the first error of the analysis stands, or the end of the source. A record that does
// not exist is left aside: its declaration may come after the connection, in the comment.
std::uint32_t first_error_offset(const Analysis& a) {
  for (const Diagnostic& d : a.diagnostics)
    if (d.severity != Severity::warning && d.number != ERR_NO_SUCH_RECORD) return d.span.begin;
  return static_cast<std::uint32_t>(a.source.size());
}

// The comment a person most likely left unclosed, when one stands before the first error: one
// over several lines that runs to the end of the source, or that holds another "/*" on a later
// line (so that it ends at another comment's end). Its index, or 0 for none.
std::size_t unclosed_comment(const Analysis& a) {
  const std::uint32_t first_error = first_error_offset(a);
  for (std::size_t i = 0; i < a.tokens.size() && a.tokens[i].offset <= first_error; ++i) {
    const Lexeme& t = a.tokens[i];
    if (t.kind != TK_COMMENT) continue;
    std::string_view text = a.text(t);
    std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) continue;
    if (t.unterminated() || text.find("/*", line_end) != std::string_view::npos) return i;
  }
  return 0;
}

// Reads the comment at `index` as ending where its first line does, flagged as never closed,
// and the rest of it as the source it was meant to be: the tokens of that rest, scanned on
// their own, take its place in the list.
void split_comment(Analysis& a, std::size_t index) {
  const Lexeme comment = a.tokens[index];
  std::string_view text = a.text(comment);
  auto first_line = static_cast<std::uint32_t>(text.find('\n'));
  std::string rest(text.substr(first_line));
  rest += END_MARKER;
  TokenList tail;
  scan(rest, tail);
  const std::size_t added = tail.size() - 1;  // its TK_EOF stays out
  const std::size_t size = a.tokens.size();
  a.tokens.reserve(size + added);
  Lexeme* block = a.tokens.block();
  std::memmove(block + index + 1 + added, block + index + 1, (size - index - 1) * sizeof(Lexeme));
  for (std::size_t i = 0; i < added; ++i) {
    block[index + 1 + i] = tail[i];
    block[index + 1 + i].offset += comment.offset + first_line;
  }
  block[index].length = first_line;
  block[index].flags |= FLAG_UNTERMINATED;
  a.tokens.set_size(size + added);
}

// Parses the tokens into the model and resolves it.
void read_model(Analysis& a, Reporter& reporter) {
  parse(a, reporter, false);
  // The index is built once, at the size the records need. A record defined twice is
  // reported where it is declared, among the other diagnostics in their order: a source that
  // holds one is read again with each record indexed as it is declared.
  if (!NameIndex::build(a)) {
    std::size_t records = a.records.size();
    forget_model(a);
    NameIndex::reserve(a, records);
    parse(a, reporter, true);
  }
  number_records(a);
  resolve(a, reporter);
}

void run(Analysis& a, std::string_view marked) {
  std::uint32_t end = scan(marked, a.tokens);
  a.source = marked.substr(0, end);
  a.lines.reset(a.source);
  Reporter reporter(a);
  read_model(a, reporter);
  // For a person, a comment left unclosed is read as closed where its first line ends, when
  // the errors begin after it: the source it swallowed is read, and its own mistakes found.
  if (a.audience == Audience::person && a.error_count > 0) {
    if (std::size_t comment = unclosed_comment(a)) {
      split_comment(a, comment);
      forget_model(a);
      read_model(a, reporter);
    }
  }
}

}  // namespace

std::int32_t Analysis::find_record(std::string_view name) const {
  return NameIndex::find(*this, name);
}

Analysis analyze_in_place(std::string_view marked, Audience audience, DiagnosticLimit limit) {
  if (marked.empty() || marked.back() != END_MARKER || marked.size() > MAX_SOURCE_SIZE + 1)
    return analyze(marked, audience, limit);
  Analysis a;
  a.limit = limit;
  analyze_in_place(marked, a, audience);
  return a;
}

void analyze_in_place(std::string_view marked, Analysis& a, Audience audience) {
  if (marked.empty() || marked.back() != END_MARKER || marked.size() > MAX_SOURCE_SIZE + 1) {
    a = analyze(marked, audience, a.limit);
    return;
  }
  forget_all(a);
  a.audience = audience;
  try {
    run(a, marked);
  } catch (const std::bad_alloc&) {
    // What was built so far stays; the compiler stops here.
    try {
      Reporter(a).fatal(OUT_OF_MEMORY, {});
    } catch (const std::bad_alloc&) {
      a.out_of_memory = true;
    }
  }
}

Analysis analyze(std::string_view source, Audience audience, DiagnosticLimit limit) {
  source = source.substr(0, std::min(source.size(), MAX_SOURCE_SIZE));
  const void* marker = std::memchr(source.data(), END_MARKER, source.size());
  if (marker) source = source.substr(0, static_cast<const char*>(marker) - source.data());
  std::vector<char> copy;
  try {
    copy.reserve(source.size() + 1);
  } catch (const std::bad_alloc&) {
    Analysis a;
    a.audience = audience;
    a.out_of_memory = true;
    return a;
  }
  copy.assign(source.begin(), source.end());
  copy.push_back(END_MARKER);
  Analysis a = analyze_in_place({copy.data(), copy.size()}, audience, limit);
  a.own_copy = std::move(copy);  // the buffer moves with its bytes in place
  return a;
}

}  // namespace ddl
