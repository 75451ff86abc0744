// Cleaning and escaping of the text that names and comments put into the site.
#include "docsite/text.h"

#include <cstdint>

namespace docsite {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `bytes` and its code point,
// or 0 when it is ill-formed (overlong, a surrogate, past U+10FFFF, or cut short).
std::size_t decode(std::string_view bytes, std::uint32_t& code) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Code points that a page must not hold as text: controls other than tab and line feed
// (carriage returns are handled before), C1 controls and the noncharacters.
bool is_refused(std::uint32_t code) {
  if (code < 0x20) return code != '\t' && code != '\n';
  if (code >= 0x7F && code <= 0x9F) return true;
  if (code >= 0xFDD0 && code <= 0xFDEF) return true;
  return (code & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string clean_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\r') {
      out += '\n';
      i += (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    std::uint32_t code = 0;
    std::size_t length = decode(bytes.substr(i), code);
    if (length == 0) {
      out += kReplacement;
      i += 1;
    } else {
      if (is_refused(code))
        out += kReplacement;
      else
        out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

bool is_plain(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte >= 0x7F) return false;
  }
  return true;
}

// The text between the characters that need an entity goes in one piece.
void append_html(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(text.data() + start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

// As with HTML, the text between the bytes that need an escape goes in one piece.
void append_script_text(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](unsigned code) {
    char digits[6] = {'\\',
                      'u',
                      kHex[code >> 12],
                      kHex[(code >> 8) & 0xF],
                      kHex[(code >> 4) & 0xF],
                      kHex[code & 0xF]};
    out.append(digits, sizeof digits);
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool separator = c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                     (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
    if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && !separator)
      continue;
    out.append(text.data() + start, i - start);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (separator) {
      escape(text[i + 2] == '\xA8' ? 0x2028 : 0x2029);  // line and paragraph separators
      i += 2;
    } else {
      escape(c);
    }
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

void append_script_string(std::string& out, std::string_view text) {
  out += '"';
  append_script_text(out, text);
  out += '"';
}

namespace {

// Whether `c` starts inline markup, an entity or raw HTML wherever it stands.
bool is_inline_markup(char c) {
  switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
    case '<':
    case '>':
    case '|':
    case '&':
    case '~':
    case '#': return true;
    default: return false;
  }
}

// One line of Markdown text: what would start a block at the line's start (a list item's
// "-", "+" or "1. ", a heading underline's "=") escaped there, then the inline markup.
void append_markdown_line(std::string& out, std::string_view line) {
  std::size_t i = 0;
  if (!line.empty() && (line[0] == '-' || line[0] == '+' || line[0] == '=')) {
    out += '\\';
    out += line[0];
    i = 1;
  } else {
    std::size_t digits = line.find_first_not_of("0123456789");
    // "1." or "1)" starts a list item only before a blank or the line's end.
    const bool item =
        digits != std::string_view::npos && digits > 0 &&
        (line[digits] == '.' || line[digits] == ')') &&
        (digits + 1 == line.size() || line[digits + 1] == ' ' || line[digits + 1] == '\t');
    if (item) {
      out.append(line.substr(0, digits));
      out += '\\';
      out += line[digits];
      i = digits + 1;
    }
  }
  std::size_t start = i;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '\n' && !is_inline_markup(c)) continue;
    out.append(line.data() + start, i - start);
    if (c == '\n') {
      out += ' ';
    } else {
      out += '\\';
      out += c;
    }
    start = i + 1;
  }
  out.append(line.data() + start, line.size() - start);
}

constexpr std::string_view kBlanks = " \t";

}  // namespace

void append_markdown(std::string& out, std::string_view text) {
  append_markdown_line(out, text);
}

void append_markdown_paragraphs(std::string& out, std::string_view text) {
  bool open = false, first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    const std::size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
      open = false;
    } else {
      line.remove_prefix(start);
      line = line.substr(0, line.find_last_not_of(kBlanks) + 1);  // no hard break at its end
      if (!open && !first) out += '\n';
      append_markdown_line(out, line);
      out += '\n';
      open = true;
      first = false;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::string_view first_line(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    std::size_t start = line.find_first_not_of(kBlanks);
    if (start != std::string_view::npos) {
      line.remove_prefix(start);
      return line.substr(0, line.find_last_not_of(kBlanks) + 1);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace docsite
