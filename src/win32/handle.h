// Owners of the system's handles: each gives its handle back to the system once, when it goes,
// and moves but does not copy. The only code that closes a GDI or USER handle.
#pragma once

#include <utility>

#include "win32/windows_api.h"

namespace blrwin {

template <class H, class Close>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H handle) : handle_(handle) {}
  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Gives the handle up without closing it (to an owner that closes it: a menu its submenu).
  H release() { return std::exchange(handle_, nullptr); }
  void reset(H handle = nullptr) {
    if (H old = std::exchange(handle_, handle)) Close{}(old);
  }

 private:
  H handle_ = nullptr;
};

struct CloseGdiObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct CloseDc {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct CloseMenu {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct CloseIcon {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct CloseWindow {
  void operator()(HWND window) const { DestroyWindow(window); }
};
// One of the program's own windows (Dispatch): its object hears none of the messages that
// destroying the window sends, since the object is going too.
struct CloseOwnWindow {
  void operator()(HWND window) const {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
};

template <class H>
using GdiObject = Owned<H, CloseGdiObject>;
using FontHandle = GdiObject<HFONT>;
using BitmapHandle = GdiObject<HBITMAP>;
using RegionHandle = GdiObject<HRGN>;
using MemoryDc = Owned<HDC, CloseDc>;
using MenuHandle = Owned<HMENU, CloseMenu>;
using IconHandle = Owned<HICON, CloseIcon>;
using WindowHandle = Owned<HWND, CloseWindow>;
using OwnWindowHandle = Owned<HWND, CloseOwnWindow>;

// A window's device context from GetDC (nullptr: the screen's), released when it goes.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// The device context of a WM_PAINT, from BeginPaint to EndPaint.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  ~PaintDc() { EndPaint(window_, &paint_); }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// An object selected into a device context, and the one it took the place of put back when
// it goes: a DC must not be deleted, nor the object, while the object is selected.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace blrwin
