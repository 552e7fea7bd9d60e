// Who the program is to the desktop: one reverse-DNS id names its desktop file, icon, metadata,
// window class, tray item and sound streams, so that they can be matched with one another.
#pragma once

#include <string_view>

namespace blr {

inline constexpr std::string_view kAppId = "org.blatherby.Blatherby";
// What the desktop shows a person: volume controls, the tray, task switchers.
inline constexpr std::string_view kAppName = "Blatherby";
// The installed icon's name in the icon theme.
inline constexpr std::string_view kIconName = kAppId;

}  // namespace blr
