// Formatting a whole document: one edit replacing its text with the formatter's, or none when
// the text is laid out already or cannot be formatted.
#include <optional>
#include <string>

#include "ddltool/format.h"
#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"

namespace ddltool::lsp {

namespace {

Json formatting(Session& session, const DocumentParams& p) {
  Document& document = p.document;
  std::optional<std::string> formatted = format_source(analysis_of(document), document.text());
  if (!formatted || *formatted == document.text()) return Json::array();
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
