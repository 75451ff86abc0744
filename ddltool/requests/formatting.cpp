// Formatting a whole document: one edit replacing its text with the formatter's, none when
// the text is laid out already, and a refusal naming the first error's line when the text has
// errors, so that the user can tell it from a text already laid out.
#include <optional>
#include <string>

#include "ddltool/format.h"
#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"

namespace ddltool::lsp {

namespace {

Json formatting(Session& session, const DocumentParams& p) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  std::optional<std::string> formatted = format_source(a, document.text());
  if (!formatted) {
    // The first error in the text (the compiler prints some of them later than they stand).
    const ddl::Diagnostic* first = nullptr;
    for (const ddl::Diagnostic& d : a.diagnostics)
      if (d.severity == ddl::Severity::error && (!first || d.begin.line < first->begin.line))
        first = &d;
    std::string why = "not formatted: the source has errors";
    if (first)
      why += ", the first on line " + std::to_string(first->begin.line) + ": " + first->text;
    throw Refused(why);
  }
  if (*formatted == document.text()) return Json::array();
  ddl::Span whole{0, static_cast<std::uint32_t>(document.text().size())};
  return Json::array({{{"range", range_json(session, document, whole)}, {"newText", *formatted}}});
}

constexpr Method kRequests[] = {
    {"textDocument/formatting", decoded<formatting>, "documentFormattingProvider", provided},
};

}  // namespace

std::span<const Method> formatting_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
