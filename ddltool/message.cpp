// Reading a message body. The body with its long literals emptied ("") is handed to the JSON
// library's SAX parser, and a builder makes the value from its events, as the library's own
// parser would; the library reports the string literals (keys and values) in the order they
// stand, so the builder counts them and puts each long literal's own decoding where the
// emptied one stands.
#include "ddltool/message.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ddltool::lsp {

namespace {

using Json = nlohmann::json;

// The closing quote of the literal whose content starts at `begin`, or the body's size when
// the literal is not closed: the first quote after an even run of backslashes.
std::size_t closing_quote(std::string_view body, std::size_t begin) {
  std::size_t at = begin;
  while (true) {
    const auto* quote =
        static_cast<const char*>(std::memchr(body.data() + at, '"', body.size() - at));
    if (!quote) return body.size();
    const auto end = static_cast<std::size_t>(quote - body.data());
    std::size_t backslashes = 0;
    while (end - backslashes > begin && body[end - backslashes - 1] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0) return end;
    at = end + 1;
  }
}

// Where the piece of a literal's content that starts at `at` ends: at the first plain ASCII
// byte other than a backslash once the piece is long enough. Such a byte never stands inside
// an escape, between the two escapes of a pair or inside a multi-byte character, so each piece
// decodes alone as the whole would.
std::size_t piece_end(std::string_view content, std::size_t at) {
  const std::size_t enough = at + kLiteralPiece;
  while (at < content.size()) {
    const auto byte = static_cast<unsigned char>(content[at]);
    if (byte == '\\') {
      at += at + 1 < content.size() && content[at + 1] == 'u' ? 6 : 2;
    } else {
      if (at >= enough && byte < 0x80) return at;
      ++at;
    }
  }
  return content.size();
}

Json read_value(std::string_view text);  // below, after the builder it uses

// Decodes a literal's content a piece at a time, handing each piece's decoding to `take`.
// False when the library refuses a piece, as it would have refused the whole.
template <class Take>
bool decode(std::string_view content, Take&& take) {
  std::string literal;
  for (std::size_t at = 0; at < content.size();) {
    const std::size_t end = piece_end(content, at);
    literal.assign(1, '"');
    literal.append(content.substr(at, end - at));
    literal.push_back('"');
    const Json piece = read_value(literal);
    if (!piece.is_string()) return false;
    take(piece.get_ref<const std::string&>());
    at = end;
  }
  return true;
}

// Builds the value from the SAX parser's events, as the library's own parser would, putting
// the decoded long literals in place of the emptied ones.
class Builder {
 public:
  Builder(std::string& body, const std::vector<BodyShape::Literal>& long_literals)
      : body_(body), long_(long_literals) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return place(Json(value));
  }
  bool string(Json::string_t& value) {
    std::string text;
    return take(value, text) && place(Json(std::move(text)));
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text holds none
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& value) { return take(value, key_); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

  Json& value() { return root_; }

 private:
  // The next string literal: the library's token, or the decoding of the long literal that
  // stands there.
  bool take(const Json::string_t& token, std::string& text) {
    const std::size_t index = literals_++;
    if (next_long_ == long_.size() || long_[next_long_].index != index) {
      text = token;
      return true;
    }
    const BodyShape::Literal& literal = long_[next_long_++];
    const std::string_view content =
        std::string_view(body_).substr(literal.begin, literal.end - literal.begin);
    if (next_long_ < long_.size()) {
      // The decoding is never longer than the content; the byte over is room for the end
      // marker a document's text is given, so that the text is not moved for it.
      text.clear();
      text.reserve(content.size() + 1);
      return decode(content, [&](const std::string& piece) { text += piece; });
    }
    // The last long literal is decoded over the body itself, whose other long literals have
    // been read by now: the decoding of each piece is never longer than the piece and is
    // written before it, so the text takes the body's room instead of room of its own.
    char* const to = body_.data();
    std::size_t written = 0;
    const bool decoded = decode(content, [&](const std::string& piece) {
      std::memcpy(to + written, piece.data(), piece.size());
      written += piece.size();
    });
    body_.resize(written);
    text = std::move(body_);
    return decoded;
  }
  Json* put(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    return &(container[key_] = std::move(value));
  }
  bool place(Json value) {
    put(std::move(value));
    return true;
  }
  // A container stays where it is while it is open: only the innermost one grows.
  bool open(Json container) {
    open_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::string& body_;
  const std::vector<BodyShape::Literal>& long_;
  std::size_t next_long_ = 0;
  std::size_t literals_ = 0;
  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

// The value of a text without long literals (a short body, a piece of a long literal). Every
// text goes through this one instantiation of the library's parser, the builder over a range
// of bytes, so that the server runs one parser's code, not two: its pages are part of the
// server's memory.
Json read_value(std::string_view text) {
  std::string none;
  const std::vector<BodyShape::Literal> no_long;
  Builder builder(none, no_long);
  if (!Json::sax_parse(text.data(), text.data() + text.size(), &builder))
    return Json(Json::value_t::discarded);
  return std::move(builder.value());
}

}  // namespace

BodyShape shape_of(std::string_view body) {
  BodyShape shape;
  int depth = 0;
  std::size_t literals = 0;
  for (std::size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    if (c == '"') {
      const std::size_t begin = at + 1;
      at = closing_quote(body, begin);
      if (at - begin >= kLongLiteral) shape.long_literals.push_back({literals, begin, at});
      ++literals;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) {
        shape.too_deep = true;
        return shape;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return shape;
}

Json parse_body(std::string&& body, const BodyShape& shape) {
  const Json refused(Json::value_t::discarded);
  if (shape.long_literals.empty()) return read_value(body);
  // A literal that is never closed leaves no body to read.
  if (shape.long_literals.back().end == body.size()) return refused;
  std::string emptied;
  std::size_t from = 0;
  for (const BodyShape::Literal& literal : shape.long_literals) {
    emptied.append(body, from, literal.begin - from);
    from = literal.end;
  }
  emptied.append(body, from);
  Builder builder(body, shape.long_literals);
  if (!Json::sax_parse(emptied.data(), emptied.data() + emptied.size(), &builder)) return refused;
  return std::move(builder.value());
}

}  // namespace ddltool::lsp
