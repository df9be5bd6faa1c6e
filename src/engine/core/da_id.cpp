/*
 * Translates ids to names and back by linear search in one compile-time table, generated from the
 * same list as the enum so that the two agree; constants declared beside that list have no name.
 */
#include "engine/core/da_id.h"

#include <algorithm>

namespace {

struct NamedId {
  std::string_view name;
  DaId id;
};

// An id spelled `name_` is looked up as `name`; just one underscore is removed.
constexpr std::string_view WithoutKeywordSuffix(std::string_view name) {
  return name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
}

constexpr NamedId da_api_property_names[] = {
#define DA_ID(name, number) {WithoutKeywordSuffix(#name), DaId::name},
#include "engine/core/da_id_list.inc"
#undef DA_ID
};

}  // namespace

std::string_view da_api_name_of(DaId id) {
  const auto* found = std::ranges::find(da_api_property_names, id, &NamedId::id);
  return found == std::end(da_api_property_names) ? std::string_view() : found->name;
}

DaId da_api_id_of(std::string_view name) {
  const auto* found = std::ranges::find(da_api_property_names, name, &NamedId::name);
  return found == std::end(da_api_property_names) ? DaId::unknown : found->id;
}
