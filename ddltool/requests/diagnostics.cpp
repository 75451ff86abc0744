// The diagnostics published for a document after it changes: a person's (each mistake once,
// where it was made, its notes as related information), then the header hazards, written as
// text a piece at a time and never held whole.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "ddltool/framing.h"
#include "ddltool/lint.h"
#include "ddltool/requests/params.h"

namespace ddltool::lsp {

namespace {

using ddl::Span;

// The protocol's numbers for the severities.
enum DiagnosticSeverity { kError = 1, kWarning = 2 };

// The diagnostics go out in pieces of about this size.
constexpr std::size_t kPublishedPiece = 8 << 10;

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One diagnostic as JSON text, appended to `item`. Its shape is fixed, so it is written
// directly; `code` is JSON already (a number, or "lint" quoted), and the message is escaped by
// the JSON library.
void append_range(std::string& item, const Session& session, const Document& document, Span span) {
  const Position start = document.lines.position(span.begin, session.encoding);
  const Position end = document.lines.position(span.end, session.encoding);
  item += R"({"end":{"character":)";
  item += std::to_string(end.character);
  item += R"(,"line":)";
  item += std::to_string(end.line);
  item += R"(},"start":{"character":)";
  item += std::to_string(start.character);
  item += R"(,"line":)";
  item += std::to_string(start.line);
  item += R"(}})";
}

void append_diagnostic(std::string& item, const Session& session, const Document& document,
                       Span span, int severity, std::string_view code, std::string_view source,
                       const std::string& message, std::span<const ddl::Note> notes = {}) {
  item += '{';
  if (!code.empty()) {
    item += R"("code":)";
    item += code;
    item += ',';
  }
  item += R"("message":)";
  item += json_text(message);
  item += R"(,"range":)";
  append_range(item, session, document, span);
  if (!notes.empty()) {
    item += R"(,"relatedInformation":[)";
    for (const ddl::Note& n : notes) {
      if (&n != notes.data()) item += ',';
      item += R"({"location":{"range":)";
      append_range(item, session, document, n.span);
      item += R"(,"uri":)";
      item += json_text(document.uri);
      item += R"(},"message":)";
      item += json_text(n.text);
      item += '}';
    }
    item += ']';
  }
  item += R"(,"severity":)";
  item += std::to_string(severity);
  item += R"(,"source":")";
  item += source;
  item += R"("})";
}

}  // namespace

void publish_diagnostics(Session& session, Document& document, io::Console& out) {
  const ddl::Analysis& a = analysis_of(document);
  // The compiler's diagnostics first, then the header hazards, at most kMaxPublished in all.
  const std::size_t compiler = std::min(a.diagnostics.size(), kMaxPublished);
  const std::vector<Hazard> hazards = find_hazards(a, kMaxPublished - compiler);
  // Each diagnostic is written as text into one scratch string and never held as a JSON
  // value, and the message goes out a piece at a time, never held whole: the diagnostics are
  // written once to count the message's length for its header, and again to send it.
  std::string item;
  auto each = [&](auto&& take) {
    for (std::size_t i = 0; i < compiler; ++i) {
      const ddl::Diagnostic& d = a.diagnostics[i];
      item.clear();
      append_diagnostic(
          item, session, document, d.span, d.severity == ddl::Severity::warning ? kWarning : kError,
          d.number ? std::to_string(d.number) : std::string(), "SCHEMAC", d.text, d.notes);
      take();
    }
    for (const Hazard& h : hazards) {
      item.clear();
      append_diagnostic(item, session, document, hazard_span(a, h), kWarning, R"("lint")",
                        "DDLTOOL lint", hazard_text(a, h));
      take();
    }
  };
  constexpr std::string_view head =
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)";
  const std::string tail = R"(],"uri":)" + json_text(document.uri) + R"(,"version":)" +
                           std::to_string(document.version) + "}}";
  std::size_t items = 0;
  each([&] { items += item.size(); });
  const std::size_t count = compiler + hazards.size();
  out.write(frame_header(head.size() + items + (count ? count - 1 : 0) + tail.size()));
  out.write(head);
  bool first = true;
  each([&] {
    if (!first) out.write(",");
    first = false;
    out.write(item);
    // Passed on while small, so that the output's buffer stays small.
    if (out.text().size() >= kPublishedPiece) out.flush();
  });
  out.write(tail);
}

}  // namespace ddltool::lsp
