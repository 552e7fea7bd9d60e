// One form's real top-level window: owned by the application window, painted with GDI from the
// form's canvas at the whole-number scale of its dpi, and reporting its input (in the form's
// own pixels), close requests and activation back to the form. Screen points are the system's.
#pragma once

#include <string>

#include "forms/backend.h"
#include "win32/handle.h"
#include "win32/windows_api.h"

namespace blrwin {

class Win32Backend;

class Win32Window final : public forms::NativeWindow {
 public:
  Win32Window(Win32Backend& backend, forms::WindowSink& sink);
  ~Win32Window() override;
  static void RegisterFormClass(Win32Backend& backend);

  void SetCaption(std::string_view caption) override;
  void SetClientSize(forms::Size size) override;
  void SetFrame(forms::WindowFrame frame) override;
  void SetStayOnTop(bool onTop) override;
  void SetSkipTaskbar(bool skip) override;
  void SetTooltip(std::string_view text) override;
  forms::Size OuterSize() override;
  void ShowAt(forms::Point outerTopLeft) override;
  void Show() override;
  void Hide() override;
  void Raise() override;
  void RepaintNow() override;
  forms::Point ClientToScreen(forms::Point client) override;

  HWND Handle() const { return hwnd_.get(); }
  // The tooltip stays away while a menu is open: it would cover the menu or the picture.
  void SetTooltipActive(bool active);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT OnMessage(UINT message, WPARAM w, LPARAM l);
  void Paint();
  void Map();
  // The size of the window around a client area of the form's pixels, at the window's dpi.
  SIZE OuterFor(forms::Size client) const;
  forms::Point FromDevice(LPARAM l) const;
  void DpiChanged(UINT dpi, const RECT& suggested);
  // The style and extended style of the frame; the extended one keeps the stacking.
  void ApplyFrame();
  void ApplyStacking(bool onTop);

  Win32Backend& backend_;
  forms::WindowSink& sink_;
  OwnWindowHandle hwnd_;
  WindowHandle tooltip_;  // owned by the window, so it goes first
  std::wstring tip_;
  forms::WindowFrame frame_;
  forms::Size client_;  // in the form's pixels
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  int scale_ = 1;  // device pixels to one of the form's
  bool onTop_ = false;
  bool skipTaskbar_ = false;
  bool holdActivation_ = false;
  int captured_ = 0;  // buttons held down since a press on the window
};

}  // namespace blrwin
