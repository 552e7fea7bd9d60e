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

}  // namespace blrwin
