// Code actions: for a connect statement in the range that names a record not declared, the
// quick fix that appends that record (with its key field, if the statement names one).
#include <algorithm>
#include <string>
#include <vector>

#include "ddltool/requests/families.h"
#include "ddltool/requests/params.h"
#include "ddltool/requests/targets.h"

namespace ddltool::lsp {

namespace {

Json code_actions(Session& session, const RangeParams& p) {
  Document& document = p.document;
  const ddl::Analysis& a = analysis_of(document);
  Json actions = Json::array();
  std::vector<std::string_view> offered;
  for (const ddl::Connection& c : a.connections) {
    ddl::Span statement = covering(c.statement, c.member_span);
    if (c.member_name.empty() || a.find_record(c.member_name) >= 0) continue;
    if (statement.end < p.from_offset || statement.begin > p.to_offset) continue;
    if (std::find(offered.begin(), offered.end(), c.member_name) != offered.end()) continue;
    offered.push_back(c.member_name);
    std::string_view source = document.text();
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
