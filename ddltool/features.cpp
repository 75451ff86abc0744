// The features on the open documents, and the parameter helpers their handlers share.
#include "ddltool/features.h"

#include <string>

namespace ddltool::lsp {

const Json& member(const Json& object, std::string_view name) {
  if (!object.is_object()) throw InvalidParams("expected an object holding " + std::string(name));
  auto it = object.find(name);
  if (it == object.end()) throw InvalidParams("missing " + std::string(name));
  return *it;
}

std::string string_member(const Json& object, std::string_view name) {
  const Json& value = member(object, name);
  if (!value.is_string()) throw InvalidParams(std::string(name) + " is not a string");
  return value.get<std::string>();
}

Position position_member(const Json& object, std::string_view name) {
  const Json& value = member(object, name);
  const Json& line = member(value, "line");
  const Json& character = member(value, "character");
  if (!line.is_number_unsigned() || !character.is_number_unsigned() ||
      line.get<std::uint64_t>() > UINT32_MAX || character.get<std::uint64_t>() > UINT32_MAX)
    throw InvalidParams(std::string(name) + " is not a position");
  return {static_cast<std::uint32_t>(line.get<std::uint64_t>()),
          static_cast<std::uint32_t>(character.get<std::uint64_t>())};
}

Json feature_capabilities() {
  return Json::object();
}

std::span<const Method> feature_requests() {
  return {};
}

}  // namespace ddltool::lsp
