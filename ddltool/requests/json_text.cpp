// The JSON text writer: numbers by to_chars, strings copied as they are when no byte needs
// escaping (the names of a schema, nearly always), else escaped by the JSON library.
#include "ddltool/requests/json_text.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

namespace ddltool::lsp {

namespace {

// Printable ASCII other than the quote and the backslash: such a string is its own JSON text.
bool plain(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void JsonText::number(std::uint64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonText::string(std::string_view text) {
  if (plain(text)) {
    raw("\"");
    raw(text);
    raw("\"");
    return;
  }
  raw(nlohmann::json(std::string(text))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonText::position(Position p) {
  raw(R"({"character":)");
  number(p.character);
  raw(R"(,"line":)");
  number(p.line);
  raw("}");
}

void JsonText::range(Position start, Position end) {
  raw(R"({"end":)");
  position(end);
  raw(R"(,"start":)");
  position(start);
  raw("}");
}

}  // namespace ddltool::lsp
