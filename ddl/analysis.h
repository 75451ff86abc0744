// The front end of the data definition language as a library: one call reads a whole source
// and returns everything known about it, as values.
//
//   ddl::Analysis a = ddl::analyze(text);
//   for (const ddl::Diagnostic& d : a.diagnostics)        // in the order the compiler prints them
//     show(d.begin.line, d.begin.column, d.number, d.text);
//   for (const ddl::Record& r : a.records)                 // in declaration order
//     for (const ddl::Field& f : a.fields_of(r))
//       hover(f.name_span, a.description(f), f.offset, f.size);
//
// analyze never prints, never throws for anything a source can hold (running out of memory
// included: that is a diagnostic too), never ends the process and keeps no state between
// calls. Where the compiler stops (the end of the source inside a statement, a record defined
// twice, a key field the member lacks, the 51st error, a full 16-bit count, memory) the
// diagnostic says so (`stops`), and the analysis goes on to the end of the source, so that an
// editor sees every error and a model of everything that parsed. The compiler prints the
// diagnostics up to the first that stops, and keeps no more than it prints (DiagnosticLimit).
//
// Offsets are byte offsets into the source; lines and columns count from 1, columns in bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbd/dbd_format.h"
#include "ddl/token.h"
#include "io/large_memory.h"

namespace ddl {

// Bytes [begin, end) of the source.
struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool empty() const { return begin == end; }
  friend bool operator==(const Span&, const Span&) = default;
};

struct Position {
  int line = 1;
  int column = 1;  // in bytes
  friend bool operator==(const Position&, const Position&) = default;
};

// Where every line of the source starts. The starts are found from the line feeds on the
// first question, not before: a source compiled without a diagnostic never asks one. As the
// first question fills it in, a map (and an analysis) is not to be read from two threads at
// once before that.
class LineMap {
 public:
  LineMap() = default;
  explicit LineMap(std::string_view source) : source_(source) {}
  // The map of another source, keeping the room of this one's starts.
  void reset(std::string_view source) {
    source_ = source;
    starts_.clear();
  }
  Position position(std::uint32_t offset) const;
  int line(std::uint32_t offset) const { return position(offset).line; }
  std::size_t line_count() const { return starts().size(); }

 private:
  const std::vector<std::uint32_t>& starts() const;
  std::string_view source_;
  mutable std::vector<std::uint32_t> starts_;  // offset of the first byte of each line
};

enum class Severity : std::uint8_t {
  error,    // "Line (n) Error (number) : text", counted
  warning,  // "Line (n) Warning (number) : text", not counted
  fatal,    // "Fatal Error : text", no line and no number
};

// Whom the diagnostics of an analysis are for. The compiler's are exactly those it prints.
// A person's (at an editor or a terminal) put each mistake where it was made, in words that
// name its cause, with the places it relates to and a fix where one is sure, and leave out the
// errors that only follow from an earlier mistake; the recovery from a syntax error then reads
// on as far as it can, so that the model holds what the person meant where that is plain.
enum class Audience : std::uint8_t { compiler, person };

// Another place a diagnostic relates to ("first defined here").
struct Note {
  Span span;
  std::string text;
};

// A sure fix: the bytes of `span` replaced by `text` (an empty span inserts it).
struct Fix {
  Span span;
  std::string text;
  friend bool operator==(const Fix&, const Fix&) = default;
};

struct Diagnostic {
  Severity severity = Severity::error;
  int number = 0;    // 100 and up; 0 for a fatal line
  std::string text;  // as printed after " : ", with the quoted token when there is one
  Span span;         // the token (or declaration) it is about
  Position begin, end;
  int line = 1;        // the line the compiler prints: the statement's ';' for some errors
  bool stops = false;  // the compiler stops after printing this one
  // For a person only: the related places and the fixes.
  std::vector<Note> notes;
  std::vector<Fix> fixes;
};

// The line the compiler prints for a diagnostic, line feed included.
std::string printed_line(const Diagnostic& diagnostic);

// Records and fields are plain values: names are views into the source, and a description
// is found among the tokens when it is asked for (Analysis::description).
struct Field {
  std::string_view name;  // as kept: at most MAX_NAME_LENGTH bytes
  Span name_span;         // the name as written
  Span declaration;       // from its first token to its ';'
  // Its first token, and the token its first line ends with (its ';'): where the comments
  // that describe it stand.
  std::uint32_t first_token = 0, end_token = 0;
  std::uint32_t record = 0;  // declaration index of its record
  std::uint8_t type = 0;     // its row of dbd::FIELD_TYPES
  bool key = false;
  std::uint16_t key_number = 0;  // among the record's key fields, from 0
  std::uint16_t dimension = 1;   // 1 for a field that is no array
  std::uint16_t size = 0;        // bytes: dimension times the type's element size
  std::uint32_t offset = 0;      // bytes from the start of its record
};

struct Record {
  std::string_view name;  // as kept
  Span name_span;
  Span declaration;  // from "struct" to the ';' after its body (or as far as it got)
  // "struct", and the token its header's line ends with (its '{', or as far as it got).
  std::uint32_t first_token = 0, end_token = 0;
  std::uint32_t first_field = 0, field_count = 0;            // a run of Analysis::fields
  std::uint32_t first_connection = 0, connection_count = 0;  // a run of Analysis::connections
  std::uint32_t size = 0;                                    // bytes: the sum of its fields' sizes
  std::uint32_t number = 0;  // its position in name order, which is its number in the file
  // The record's owner and member chains in the file; set when the chains are built.
  std::uint16_t first_owner = 0, owner_total = 0, first_member = 0, member_total = 0;
};

// "connect MEMBER [key FIELD];" in the body of its owner.
struct Connection {
  std::uint32_t owner = 0;  // declaration index of the record whose body holds it
  std::string_view member_name;
  Span member_span;
  std::string_view key_name;  // empty without "key"
  Span key_span;
  Span statement;               // "connect" to ';'
  std::int32_t member = -1;     // declaration index of the member record, when there is one
  std::int32_t key_field = -1;  // the key field's position among the member's fields
};

// Which diagnostics an analysis keeps. Those it does not keep are only counted, so they cost
// neither memory nor time: an editor keeps every one, the compiler none after the first that
// stops (where it stops printing), a checker a file's worth.
struct DiagnosticLimit {
  std::size_t most = SIZE_MAX;  // kept at most
  bool after_stop = true;       // whether any is kept after the first that stops
};

// The vectors that grow with the source, as large blocks (huge pages where they are large).
template <class T>
using LargeVector = std::vector<T, io::LargeAllocator<T>>;

struct Analysis {
  Analysis() = default;
  Analysis(Analysis&&) = default;
  Analysis& operator=(Analysis&&) = default;
  // The source view may point into the analysis's own storage.
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  std::string_view source;  // the source up to its end (the end marker is not part of it)
  TokenList tokens;         // every token, comments included, then TK_EOF at the end
  LineMap lines;
  std::vector<Diagnostic> diagnostics;  // in the order the compiler prints them
  int error_count = 0;                  // all the errors, also those after a stop
  Audience audience = Audience::compiler;
  DiagnosticLimit limit;     // which diagnostics are kept
  std::size_t left_out = 0;  // the diagnostics that the limit did not keep
  bool stopped = false;      // a diagnostic that stops was met, kept or not

  std::string prefix = "test";            // as kept: at most dbd::MAX_PREFIX_LENGTH bytes
  Span prefix_span;                       // empty when the source has no prefix statement
  LargeVector<Record> records;            // in declaration order
  LargeVector<Field> fields;              // in declaration order
  LargeVector<Connection> connections;    // owner by owner in declaration order
  std::vector<std::uint32_t> name_order;  // record number -> declaration index
  // The file's owner and member entries, built when the source has no error.
  bool chains_built = false;
  std::vector<dbd::DbdOwner> owners;
  std::vector<dbd::DbdMember> members;

  // Whether the compiler stops on this source (some diagnostic stops, kept or not).
  bool stops() const { return stopped; }
  std::string_view text(const Lexeme& token) const {
    return source.substr(token.offset, token.length);
  }
  std::string_view text(Span span) const {
    return source.substr(span.begin, span.end - span.begin);
  }
  Position position(std::uint32_t offset) const { return lines.position(offset); }
  std::span<const Field> fields_of(const Record& record) const {
    return std::span<const Field>(fields).subspan(record.first_field, record.field_count);
  }
  std::span<const Connection> connections_of(const Record& record) const {
    return std::span<const Connection>(connections)
        .subspan(record.first_connection, record.connection_count);
  }
  // The declaration index of the record with this name (as kept), or -1.
  std::int32_t find_record(std::string_view name) const;

  // The text of the comments that describe a declaration: those after it on the line where
  // its first line ends, and before them those directly above it (on lines of their own, no
  // blank line between), each without its delimiters and the stars that begin its lines.
  std::string description(const Record& record) const;
  std::string description(const Field& field) const;
  // The text of the comments that open the source, before its first statement: the schema's
  // own description. Those directly above a first record describe that record instead.
  std::string opening_description() const;

  // Memory ran out even for the diagnostic that says so; the analysis is partial.
  bool out_of_memory = false;

  // Set by analyze; the name index behind find_record.
  LargeVector<std::uint64_t> name_index;
  std::vector<char> own_copy;  // the source, when it had to be copied to add the end marker
};

// Reads a whole source: its bytes as loaded, up to the first END_MARKER byte when it holds
// one, and at most MAX_SOURCE_SIZE bytes. The analysis keeps a copy of what it reads.
[[nodiscard]] Analysis analyze(std::string_view source, Audience audience = Audience::compiler,
                               DiagnosticLimit limit = {});

// The same without the copy, for a caller whose buffer ends with END_MARKER (the compiler's
// loaded source): the analysis then refers to that buffer, which must outlive it. Any other
// buffer is copied as analyze does.
[[nodiscard]] Analysis analyze_in_place(std::string_view marked_source,
                                        Audience audience = Audience::compiler,
                                        DiagnosticLimit limit = {});

// The same into an analysis made before, of this source's earlier version or of another:
// everything in it is replaced, but its lists keep their room. A program that analyses one
// source again on every edit (an editor's) then allocates and touches the memory of an
// analysis once, not on every version.
void analyze_in_place(std::string_view marked_source, Analysis& into,
                      Audience audience = Audience::compiler);

}  // namespace ddl
