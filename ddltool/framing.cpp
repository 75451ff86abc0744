// Content-Length framing. A header block is lines of "Name: value" ended by an empty line;
// only Content-Length matters, and it must be there, be decimal and stay within the limit.
// After a fault the reader drops bytes up to the next "Content-Length:" and goes on from it,
// so one damaged message costs that message only.
#include "ddltool/framing.h"

#include <algorithm>
#include <cctype>

namespace ddltool::lsp {

namespace {

constexpr std::string_view kLengthName = "content-length";

bool same_name(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() &&
         std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Where the name Content-Length (in any case) first stands in `bytes`, or npos.
std::size_t find_length_name(std::string_view bytes) {
  for (std::size_t at = 0; at + kLengthName.size() <= bytes.size(); ++at)
    if (same_name(bytes.substr(at, kLengthName.size()), kLengthName)) return at;
  return std::string_view::npos;
}

// The end of the header block (the offset after its empty line), if it is complete.
std::optional<std::size_t> header_end(std::string_view bytes) {
  std::size_t line = 0;
  while (true) {
    std::size_t feed = bytes.find('\n', line);
    if (feed == std::string_view::npos) return std::nullopt;
    std::string_view text = bytes.substr(line, feed - line);
    if (text.empty() || text == "\r") return feed + 1;
    line = feed + 1;
  }
}

// The declared length, or the fault that prevents one.
struct Length {
  std::optional<std::size_t> value;
  std::string fault;
};

Length parse_header(std::string_view block, std::size_t max_body) {
  Length length;
  std::size_t line = 0;
  while (line < block.size()) {
    std::size_t feed = block.find('\n', line);
    std::string_view text = trim(block.substr(line, feed - line));
    line = feed + 1;
    if (text.empty()) break;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {std::nullopt, "header line without a colon"};
    if (!same_name(trim(text.substr(0, colon)), kLengthName)) continue;
    std::string_view digits = trim(text.substr(colon + 1));
    if (digits.empty() || digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {std::nullopt, "Content-Length is not a decimal number"};
    std::size_t value = 0;
    for (char c : digits)
      value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > max_body) {
      length.value = value;
      length.fault = "message of " + std::to_string(value) + " bytes exceeds the limit of " +
                     std::to_string(max_body);
      return length;
    }
    length.value = value;
  }
  if (!length.value) length.fault = "header without Content-Length";
  return length;
}

}  // namespace

void FrameReader::feed(std::string_view bytes) {
  if (state_ == State::skip) {
    std::size_t dropped = std::min(remaining_, bytes.size());
    remaining_ -= dropped;
    bytes.remove_prefix(dropped);
    if (remaining_ == 0) state_ = State::header;
  }
  if (state_ == State::header && held() == 0) {
    // A read that starts a message with its whole header: room for the whole message is made
    // before any of it is kept, so that it is not copied again when the rest arrives.
    buffer_.clear();
    start_ = 0;
    if (std::optional<std::size_t> end = header_end(bytes); end && *end <= kMaxHeader) {
      Length length = parse_header(bytes.substr(0, *end), max_body_);
      if (length.fault.empty()) make_room(*end + *length.value);
    }
  }
  buffer_.append(bytes);
}

void FrameReader::make_room(std::size_t size) {
  // A large message that arrives in reads would otherwise double the buffer over and over,
  // and leave it up to twice its size. An empty string's room is made as large as asked.
  if (buffer_.capacity() >= size) return;
  std::string room;
  room.reserve(size);
  room.append(buffer_);
  buffer_.swap(room);
}

std::optional<FrameReader::Event> FrameReader::fault(std::string text, State then) {
  state_ = then;
  return Event{Event::Kind::fault, std::move(text)};
}

void FrameReader::compact() {
  if (start_ == buffer_.size()) {
    // A large message leaves no room behind it: the reader holds only what is pending.
    if (buffer_.capacity() > kKeptCapacity)
      std::string().swap(buffer_);
    else
      buffer_.clear();
    start_ = 0;
  } else if (start_ > 65536 && start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

std::optional<FrameReader::Event> FrameReader::read_header() {
  std::string_view pending = std::string_view(buffer_).substr(start_);
  std::optional<std::size_t> end = header_end(pending);
  if (!end) {
    if (pending.size() <= kMaxHeader) return std::nullopt;
    start_ += 1;
    return fault("header longer than " + std::to_string(kMaxHeader) + " bytes", State::resync);
  }
  if (*end > kMaxHeader) {
    start_ += 1;
    return fault("header longer than " + std::to_string(kMaxHeader) + " bytes", State::resync);
  }
  Length length = parse_header(pending.substr(0, *end), max_body_);
  start_ += *end;
  if (length.fault.empty()) {
    remaining_ = *length.value;
    state_ = State::body;
    make_room(start_ + remaining_);
    return std::nullopt;
  }
  if (!length.value) {
    // The block may hold the next header after bytes of a damaged message: search it again
    // from its second byte.
    start_ -= *end - 1;
    return fault(std::move(length.fault), State::resync);
  }
  // Too long: its bytes are counted off as they come, never kept.
  std::size_t here = std::min(*length.value, buffer_.size() - start_);
  start_ += here;
  remaining_ = *length.value - here;
  return fault(std::move(length.fault), remaining_ ? State::skip : State::header);
}

std::optional<FrameReader::Event> FrameReader::next() {
  while (true) {
    compact();
    switch (state_) {
      case State::skip: return std::nullopt;
      case State::resync: {
        // The next message begins with its Content-Length; the bytes before it are lost.
        // A tail that may be the start of that name is kept for the next feed.
        std::string_view pending = std::string_view(buffer_).substr(start_);
        std::size_t at = find_length_name(pending);
        if (at == std::string_view::npos) {
          start_ = buffer_.size() - std::min(pending.size(), kLengthName.size() - 1);
          return std::nullopt;
        }
        start_ += at;
        state_ = State::header;
        break;
      }
      case State::header: {
        std::optional<Event> event = read_header();
        if (event) return event;
        if (state_ == State::header) return std::nullopt;
        break;
      }
      case State::body: {
        if (buffer_.size() - start_ < remaining_) return std::nullopt;
        Event event{Event::Kind::body, {}};
        if (buffer_.size() - start_ == remaining_) {
          // The body is all that is held (the usual case): it moves out rather than being
          // copied, its header dropped in place.
          buffer_.erase(0, start_);
          event.text = std::move(buffer_);
          buffer_ = std::string();
          start_ = 0;
        } else {
          event.text = buffer_.substr(start_, remaining_);
          start_ += remaining_;
        }
        remaining_ = 0;
        state_ = State::header;
        return event;
      }
    }
  }
}

std::string frame_header(std::size_t size) {
  return "Content-Length: " + std::to_string(size) + "\r\n\r\n";
}

std::string frame(std::string_view body) {
  std::string out = frame_header(body.size());
  out += body;
  return out;
}

}  // namespace ddltool::lsp
