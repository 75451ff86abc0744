// Comparing two definitions: every difference between an older definition and a newer one,
// each with what it is (added, removed, renamed, moved, resized, ...), what it is about (the
// prefix, a run of renumbered records, a record, a field, a connection), and whether database
// files made under the older definition can still be read under the newer one. DBDTOOL diff
// prints these changes and DDLTOOL doc shows them on its site; both take them from here.
//
// Also the way the report shows names and types, which both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbd/definition.h"

namespace dbd {

// What a change is about. The report groups changes by subject: the prefix, then the
// renumbering of records, then each record in name order.
struct Subject {
  enum class Kind { prefix, renumbering, record, field, connection };
  Kind kind = Kind::record;
  std::string record;  // record, field, connection: the record's name (the old one if removed)
  std::string item;    // field: the field's name; connection: the member record's name
};

// What happened to the subject.
enum class Verdict {
  added,
  removed,
  renamed,      // a record (perhaps renumbered too) or a field
  moved,        // records renumbered, or fields in another order
  resized,      // a field whose length changes with its type or dimension
  retyped,      // a field whose type or dimension changes within the same length
  rekeyed,      // a field that becomes or stops being a key, or changes its key number; a
                // connection whose key field changes
  reconnected,  // an owner's connections in another order
  prefix,       // the prefix of the database's files
};

// One change, classified. For a field or a connection, `what` follows the words that name it
// ("field age" + " removed", "connection to order" + ": key a -> b"); otherwise it stands alone.
// Names in `what` and `reason` are shown as `printable` shows them; those of `subject` are the
// definitions' own bytes.
struct Change {
  Subject subject;
  Verdict verdict = Verdict::added;
  bool breaking = false;
  std::string what;
  std::string reason;  // why it is, or is not, breaking
  // Record numbers: for a record, field or connection, the record's number in the older
  // definition (nothing when it was added) and in the newer (nothing when it was removed); for
  // a renumbering, the first record of the run in each, the run being `count` records long.
  std::optional<std::size_t> old_number, new_number;
  std::size_t count = 1;
};

// Every difference between two definitions, grouped by subject in the order of the report.
// Records are matched by name, then (those left over) by identical field lists, which finds
// renames; the time grows with the definitions, not with their square.
[[nodiscard]] std::vector<Change> compare(const Definition& before, const Definition& after);

// The words that name a change's field or connection within its record ("field age",
// "connection to order"), or nothing for another subject; the report's sentence is these words
// followed by the change's `what`.
std::string item_words(const Subject& subject);

// The declared type as the source spells it: "unsigned char", "long", "unsigned", ...; "?"
// for a byte that is no type (a sound definition holds none).
std::string type_name(std::uint8_t type);

// Bytes shown safely on one line: printable ASCII as it is, backslash and the rest as
// escapes (\\, \r, \n, \xNN).
std::string printable(std::string_view bytes);

}  // namespace dbd
