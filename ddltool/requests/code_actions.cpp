// Code actions: each sure fix of a diagnostic in the range (insert the ';' left out, close the
// comment, use the name meant) as a preferred quick fix; and for a connect statement in the
// range that names a record not declared, the quick fix that appends that record (with its key
// field, if the statement names one) to what the compiler reads.
#include <algorithm>
#include <string>
#include <vector>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

// "Insert ';'" or "Change "ordrs" to "orders"".
std::string fix_title(const ddl::Analysis& a, const ddl::Fix& fix) {
  std::string text = fix.text;
  text.erase(0, text.find_first_not_of(" \n"));
  text.erase(text.find_last_not_of(" \n") + 1);
  if (fix.span.empty()) return "Insert \"" + text + '"';
  return "Change \"" + std::string(a.text(fix.span)) + "\" to \"" + text + '"';
}

// Whether the request's range meets the diagnostic: overlaps its span, or stands on its line.
bool in_range(const ddl::Analysis& a, const ddl::Diagnostic& d, const RangeParams& p) {
  if (d.span.end >= p.from_offset && d.span.begin <= p.to_offset) return true;
  const int line = d.begin.line;
  return a.position(p.from_offset).line <= line && line <= a.position(p.to_offset).line;
}

void add_fixes(Session& session, Document& document, const RangeParams& p, Json& actions) {
  const ddl::Analysis& a = analysis_of(document);
  for (const ddl::Diagnostic& d : a.diagnostics) {
    if (d.fixes.empty() || !in_range(a, d, p)) continue;
    Json edits = Json::array();
    for (const ddl::Fix& f : d.fixes)
      edits.push_back({{"range", range_json(session, document, f.span)}, {"newText", f.text}});
    actions.push_back({{"title", fix_title(a, d.fixes[0])},
                       {"kind", "quickfix"},
                       {"isPreferred", true},
                       {"edit", {{"changes", {{document.uri, std::move(edits)}}}}}});
  }
}

Json code_actions(Session& session, const RangeParams& p) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  Json actions = Json::array();
  add_fixes(session, document, p, actions);
  std::vector<std::string_view> offered;
  for (const ddl::Connection& c : a.connections) {
    ddl::Span statement = covering(c.statement, c.member_span);
    if (c.member_name.empty() || a.find_record(c.member_name) >= 0) continue;
    if (statement.end < p.from_offset || statement.begin > p.to_offset) continue;
    if (std::find(offered.begin(), offered.end(), c.member_name) != offered.end()) continue;
    offered.push_back(c.member_name);
    // The new record goes at the end of what is read: before an end marker, past which
    // nothing is read, when the text holds one.
    std::string_view source = document.text();
    source = source.substr(0, source.find(ddl::END_MARKER));
    std::string text = source.empty() || source.back() == '\n' ? "\n" : "\n\n";
    text += "struct " + std::string(c.member_name) + "\n    {\n";
    if (!c.key_name.empty()) text += "    key int " + std::string(c.key_name) + ";\n";
    text += "    };\n";
    ddl::Span end{static_cast<std::uint32_t>(source.size()),
                  static_cast<std::uint32_t>(source.size())};
    actions.push_back(
        {{"title", "Create struct " + std::string(c.member_name)},
         {"kind", "quickfix"},
         {"edit",
          {{"changes",
            {{document.uri, Json::array({{{"range", range_json(session, document, end)},
                                          {"newText", text}}})}}}}}});
  }
  return actions;
}

Json code_action_capability() {
  return {{"codeActionKinds", Json::array({"quickfix"})}};
}

constexpr Method kRequests[] = {
    {"textDocument/codeAction", decoded<code_actions>, "codeActionProvider",
     code_action_capability},
};

}  // namespace

std::span<const Method> code_action_requests() {
  return kRequests;
}

}  // namespace ddltool::lsp
