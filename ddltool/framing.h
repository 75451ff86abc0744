// The language server's wire: messages framed by a "Content-Length" header. The reader takes
// bytes as they come and gives back whole message bodies and framing faults; it never holds
// more than one message (at most the body limit) and skips an over-long one unread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ddltool::lsp {

class FrameReader {
 public:
  // A header block longer than this is no header: the reader drops it and looks for the next.
  static constexpr std::size_t kMaxHeader = 8192;
  // Room kept for the next messages once a message is taken; a larger buffer is let go.
  static constexpr std::size_t kKeptCapacity = 65536;

  explicit FrameReader(std::size_t max_body) : max_body_(max_body) {}

  // What the reader found: a whole body, or a fault in the framing (a message for the log).
  struct Event {
    enum class Kind { body, fault };
    Kind kind = Kind::body;
    std::string text;
  };

  // Takes more bytes from the client.
  void feed(std::string_view bytes);
  // The next body or fault, in the order they arrived; none while more bytes are needed.
  [[nodiscard]] std::optional<Event> next();
  // Bytes held for a message not yet complete.
  std::size_t held() const { return buffer_.size() - start_; }

 private:
  enum class State { header, body, skip, resync };
  std::optional<Event> read_header();
  std::optional<Event> fault(std::string text, State then);
  void compact();
  // Room for `size` bytes in all, exactly (for the message being read).
  void make_room(std::size_t size);

  std::size_t max_body_;
  std::string buffer_;
  std::size_t start_ = 0;  // the first byte not yet taken
  State state_ = State::header;
  std::size_t remaining_ = 0;  // body or skip: the bytes still to come
};

// One message as it goes out: its header and its body.
std::string frame(std::string_view body);
// The header of a body of `size` bytes.
std::string frame_header(std::size_t size);

}  // namespace ddltool::lsp
