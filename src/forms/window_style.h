// The extended window style of the application window, read and written with GetWindowLongA and
// SetWindowLongA: WS_EX_TOOLWINDOW keeps every window of the program off the taskbar and Alt+Tab.
#pragma once

#include <cstdint>

namespace forms {

// The application window's handle (TApplication::Handle) and a style value.
using HWND = struct ApplicationWindow*;
using LONG = std::int32_t;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr LONG WS_EX_TOOLWINDOW = 0x80;
// The extended style; 0 for another index or no window.
LONG GetWindowLongA(HWND hwnd, int index);
// Sets the extended style, applies it to every form at once and returns the previous one; 0 and
// nothing set for another index or no window.
LONG SetWindowLongA(HWND hwnd, int index, LONG value);

}  // namespace forms
