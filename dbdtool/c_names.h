// What a C or C++ header may call its structs and members. The rules shared by the two
// commands that care: `header`, which refuses a file whose names cannot make its header, and
// `lint`, which lists the names that break SCHEMAC's own header. Both print the same lines.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbdtool/definition.h"

namespace dbdtool {

// A name of the definition that a header cannot use as it is.
struct NameProblem {
  std::size_t record = 0;            // record number
  std::optional<std::size_t> field;  // position among the record's fields; none: the record
  std::string reason;                // one line, without the names
};

// Why a record without fields breaks SCHEMAC's header.
inline constexpr std::string_view NO_FIELDS_REASON =
    "no fields: SCHEMAC's header holds an empty struct, which ISO C rejects and C++ sizes at 1 "
    "byte, not 0";

// Whether the name is a C identifier: a letter or '_', then letters, digits and '_'.
bool is_c_identifier(std::string_view name);

// Why a header cannot use a name because it declares, includes or defines that identifier
// itself, or nothing when it does not.
using TakenBy = std::function<std::optional<std::string>(std::string_view)>;

// The reason a name cannot be a struct tag or member in a header for C and C++ alike, or
// nothing when it can: it is no C identifier, a keyword of C or C++, reserved to the compiler
// and its library, a macro the compilers predefine, a name of <stddef.h> or <stdint.h> (which
// DBDTOOL's header includes and a program using SCHEMAC's header will), or `taken`.
std::optional<std::string> name_unusable(std::string_view name, const TakenBy& taken);

// Every record and field name that name_unusable refuses, and every field that repeats the
// name of an earlier field of its record, in record and field order.
std::vector<NameProblem> find_name_problems(const Definition& definition, const TakenBy& taken);

// `record "R": reason` or `record "R", field "F": reason`.
std::string describe(const Definition& definition, const NameProblem& problem);

}  // namespace dbdtool
