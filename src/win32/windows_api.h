// The one way into the Windows headers (mingw-w64's): only src/win32 includes it. Their macros
// that share a name with the forms layer's calls (CreateWindow, DrawText) are taken back.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

// windows.h first: the others need its types.
#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
// clang-format on

#undef CreateWindow
#undef DrawText

#include <string>
#include <string_view>

namespace blrwin {

// UTF-8, as the program holds its texts, to the UTF-16 of the wide calls.
std::wstring Wide(std::string_view utf8);

// The window procedure of a window made with its owner object as the creation parameter: the
// object keeps the handle from the first message on and handles every message after that.
// Handle is the member that takes the handle (an owner of it, handle.h).
template <class T, auto Handle, LRESULT (T::*Handler)(UINT, WPARAM, LPARAM)>
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    (self->*Handle).reset(hwnd);
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, w, l);
  return (self->*Handler)(message, w, l);
}

}  // namespace blrwin
