// A message body read into a JSON value. The JSON library reads it through its SAX interface,
// except for the long string literals (an opened document's text, a whole new text): their
// place is found first, and each is decoded by the library a piece at a time straight into
// its string; the last one (usually the only one) into the body's own room, which it no longer
// needs. Parsed whole, a literal would be held four times over while it is read (the body, the
// library's raw token and its decoded token, both grown by doubling, and the value's copy);
// this way a text is held once.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ddltool::lsp {

// What a first look at a body finds: whether it nests deeper than any message may, and where
// its long string literals stand.
struct BodyShape {
  struct Literal {
    std::size_t index = 0;  // among all the body's string literals (keys too), from 0
    std::size_t begin = 0;  // the first byte after its opening quote
    std::size_t end = 0;    // its closing quote (or the body's end, when it has none)
  };
  bool too_deep = false;
  std::vector<Literal> long_literals;
};

// Objects and arrays nested deeper than this are refused before parsing, so that no walk over
// a parsed value can run out of stack.
inline constexpr int kMaxDepth = 64;
// A literal whose content is this long or longer is decoded in pieces.
inline constexpr std::size_t kLongLiteral = 4096;
// Such a literal is decoded in pieces of about this size.
inline constexpr std::size_t kLiteralPiece = 1024;

// Finds the nesting and the long literals: a quote outside a literal opens one, a backslash
// inside one takes the next byte with it. Nothing else of JSON is looked at here.
BodyShape shape_of(std::string_view body);

// The body as a JSON value, or a discarded value when it is not JSON (a long literal that the
// library refuses included). `shape` is shape_of(body). The body is used up: the last long
// literal is decoded into its room.
[[nodiscard]] nlohmann::json parse_body(std::string&& body, const BodyShape& shape);

}  // namespace ddltool::lsp
