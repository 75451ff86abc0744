// Text as it goes into the site: any bytes made into valid UTF-8 without control characters,
// then escaped for HTML or for a string in the search index script. Names and comments go
// through here and nowhere else, so a comment holding markup or a script end shows as text.
#pragma once

#include <string>
#include <string_view>

namespace docsite {

// Valid UTF-8 that an HTML page may hold as text: ill-formed sequences, controls other than
// tab and line feed, and noncharacters each become U+FFFD; a carriage return (alone or before
// a line feed) becomes a line feed.
std::string clean_text(std::string_view bytes);

// Whether `text` is printable ASCII, tabs and line feeds only: what most names and comments
// hold, and what cleaning leaves as it is.
bool is_plain(std::string_view text);

// Appends `text` (already clean) with & < > " ' escaped, for element content and quoted
// attribute values alike.
void append_html(std::string& out, std::string_view text);

// Appends `text` (already clean) as a double-quoted script string literal that cannot end the
// script element or the literal: quotes, backslashes, < > &, controls and the two line
// separators that scripts treat as line ends are written as escapes.
void append_script_string(std::string& out, std::string_view text);
// The same without the quotes around it, for a literal written a piece at a time.
void append_script_text(std::string& out, std::string_view text);

// Appends `text` (already clean) as Markdown text that shows as written and holds no markup:
// the characters that start inline markup or raw HTML (\ ` * _ [ ] < > | & ~ #) are
// escaped everywhere, and those that would start a block (a list item, a heading underline)
// where a line begins. A line feed becomes a space, so the text stays on its line, in a table
// cell too.
void append_markdown(std::string& out, std::string_view text);
// The same for a description: its lines kept (each escaped as a line of its own, its leading
// blanks dropped, so that none starts a code block) and its blank lines separating
// paragraphs.
void append_markdown_paragraphs(std::string& out, std::string_view text);

// The first line of a description that holds anything but blanks, without its outer blanks.
std::string_view first_line(std::string_view text);

}  // namespace docsite
