/*
 * Looks resources up in the generated table by a linear scan in table order, comparing type and
 * name with an ASCII-only case fold, so the first match wins.
 */
#include "resources/resources.h"

#include <algorithm>

#include "resources/resource_table.h"

namespace res {

namespace {
// Only a to z are folded; every other byte compares unchanged.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

std::span<const Resource> All() {
  return detail::Table();
}

std::optional<Resource> Find(std::string_view type, std::string_view name) {
  for (const Resource& r : detail::Table()) {
    if (EqualsNoCase(r.type, type) && EqualsNoCase(r.name, name)) return r;
  }
  return std::nullopt;
}

}  // namespace res
