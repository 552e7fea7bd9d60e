// The resource table compiled into the executable: type, name, language and bytes of every file
// under resources/. Lookups ignore case, as the program asks for names in mixed case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace res {

inline constexpr std::uint16_t kLangEnUs = 1033;

struct Resource {
  std::string_view type;  // upper case: "WAVE", "BITMAP", "ICON", "SOUND"
  std::string_view name;  // upper case: "RUMBOLD15", "END", "IMAGERUMBOLD", "MAINICON"
  std::uint16_t language;
  std::span<const std::byte> bytes;
};

// Every resource, in a fixed order (type, then name).
std::span<const Resource> All();

// The resource of that type and name, both compared without regard to ASCII case.
std::optional<Resource> Find(std::string_view type, std::string_view name);

// ASCII case-insensitive equality, shared by every lookup by name.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace res
