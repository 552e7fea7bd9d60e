// The popup menu on Win32: built from the items each time it opens, tracked with
// TrackPopupMenu, and closed by a click anywhere else.
#pragma once

#include "forms/backend.h"
#include "win32/windows_api.h"

namespace blrwin {

// Opens the children of root at the screen point, owned by owner, and waits until the menu
// closes. Returns the enabled leaf chosen, or nullptr.
forms::TMenuItem* TrackMenu(const forms::TMenuItem& root, forms::Point screen,
                            forms::TPopupAlignment alignment, HWND owner);

}  // namespace blrwin
