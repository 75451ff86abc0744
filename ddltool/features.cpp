// The request table: every family's rows, in one list the server dispatches on, and the
// capabilities announced for them.
#include "ddltool/features.h"

#include <vector>

#include "ddltool/requests/families.h"

namespace ddltool::lsp {

namespace {

constexpr std::span<const Method> (*kFamilies[])() = {
    navigation_requests, rename_requests,      completion_requests,
    symbol_requests,     formatting_requests,  semantic_token_requests,
    folding_requests,    code_action_requests, layout_requests,
};

}  // namespace

std::span<const Method> feature_requests() {
  static const std::vector<Method> all = [] {
    std::vector<Method> rows;
    for (auto family : kFamilies)
      rows.insert(rows.end(), family().begin(), family().end());
    return rows;
  }();
  return all;
}

Json feature_capabilities() {
  Json capabilities = Json::object();
  for (const Method& method : feature_requests())
    if (method.announce) capabilities[method.capability] = method.announce();
  return capabilities;
}

}  // namespace ddltool::lsp
