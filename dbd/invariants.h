// Checks that the bytes of a definition file keep every rule a compiled file keeps: the
// length its counts give, a well-formed banner and prefix, names, record order, owner and
// member chains, the pairing of owner and member entries, dimensions and lengths, key
// numbering and key field ranges. Each finding names the rule, the byte offset and what is
// wrong. Nothing is ever read outside the given bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbd {

struct Violation {
  std::size_t offset = 0;  // the first byte of the entry or field at fault
  std::string rule;        // a short name of the rule broken, e.g. "owner-chain"
  std::string detail;      // what is wrong, in words
};

// The checks a reader needs before it may walk the file at all: the header is there, every
// section the counts demand is there, record numbers are below the record count, and names
// end within their fields. The first failure, or nothing.
std::optional<Violation> check_readable(std::string_view image);

// Every rule. The findings come in the order of their offsets; checking stops after `limit`
// of them.
std::vector<Violation> check_definition(std::string_view image, std::size_t limit = 100);

}  // namespace dbd
