// The phases of an analysis, in the order analyze runs them: scanning (scanner.h), parsing
// with the declaration rules of the model, numbering the records, resolving the connections,
// and attaching comments to declarations as their descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "ddl/analysis.h"
#include "ddl/diagnostics.h"

namespace ddl {

// Where a declaration stands among the tokens, for the comments around it: its first token,
// and the token that ends its first line (a field's ';', a record header's '{' or its last).
struct DeclarationMark {
  bool record = false;
  std::uint32_t index = 0;  // into Analysis::records or Analysis::fields
  std::uint32_t first_token = 0;
  std::uint32_t end_token = 0;
};

// Reads the tokens into the model, reporting as the compiler does, to the end of the source.
void parse(Analysis& analysis, Reporter& reporter, std::vector<DeclarationMark>& marks);

// Fills Analysis::name_order and each record's number.
void number_records(Analysis& analysis);

// Finds every connection's member and key field; reports the members that do not exist and,
// when the source has no error, builds the owner and member chains.
void resolve(Analysis& analysis, Reporter& reporter);

// Attaches the comments directly before a declaration, or after it on its line.
void describe(Analysis& analysis, const std::vector<DeclarationMark>& marks);

// The name index behind Analysis::find_record.
class NameIndex {
 public:
  // Adds the record unless one of its name is there; returns whether it was added.
  static bool insert(Analysis& analysis, std::uint32_t record);
  static std::int32_t find(const Analysis& analysis, std::string_view name);
};

}  // namespace ddl
