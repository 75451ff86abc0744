// Replies written as JSON text a piece at a time: a reply of a large source (an outline, its
// semantic tokens, a lens for each record) is never held whole, neither as the JSON library's
// values nor as one string. Its length goes in the message's header before it is sent, so a
// body is written twice by the same code: once counted, once sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ddltool/positions.h"
#include "io/console.h"

namespace ddltool::lsp {

class JsonText {
 public:
  // Counts what is written and keeps nothing.
  JsonText() = default;
  // Writes to `out`, passing it on to the client in pieces as the console fills.
  explicit JsonText(io::Console& out) : out_(&out) {}

  // JSON text as it is.
  void raw(std::string_view text) {
    size_ += text.size();
    if (out_) out_->write(text);
  }
  void number(std::uint64_t n);
  // A string, quoted and escaped; bytes that are not UTF-8 become U+FFFD.
  void string(std::string_view text);
  // {"character":C,"line":L}
  void position(Position p);
  // {"end":{...},"start":{...}}
  void range(Position start, Position end);

  // The bytes written (or counted) so far.
  std::size_t size() const { return size_; }

 private:
  io::Console* out_ = nullptr;
  std::size_t size_ = 0;
};

// A reply written as text: the handler hands its body (a function that writes the result into
// a JsonText) to `send`, which runs it twice, to count and to send. The body must write the
// same bytes both times.
class TextReply {
 public:
  virtual void send(const std::function<void(JsonText&)>& body) = 0;

 protected:
  ~TextReply() = default;
};

}  // namespace ddltool::lsp
