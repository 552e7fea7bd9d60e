// The forms layer's Backend on Win32: top-level windows painted with GDI, the popup menu with
// TrackPopupMenu, the notification-area icon with Shell_NotifyIconA, the timers and the clock's
// wake-up with SetTimer, the message loop, message boxes, and the end of the session.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "forms/desktop_backend.h"
#include "win32/handle.h"
#include "win32/windows_api.h"

namespace blrwin {

class Win32Tray;
class Win32Window;

class Win32Backend final : public forms::DesktopBackend {
 public:
  explicit Win32Backend(HINSTANCE instance);
  ~Win32Backend() override;

  std::unique_ptr<forms::NativeWindow> CreateWindow(forms::WindowSink& sink) override;
  std::unique_ptr<forms::NativeTray> CreateTray(forms::TraySink& sink) override;
  forms::TMenuItem* PopupMenu(const forms::TMenuItem& root, forms::Point screen,
                              forms::TPopupAlignment alignment) override;
  void ReleaseKeyboardFocus() override;
  forms::Size ScreenSize() override;
  forms::Point CursorPos() override;
  forms::Size TextExtent(const forms::TFont& font, std::string_view text) override;
  void ShowMessage(std::string_view caption, std::string_view text) override;
  // Each TTimer holds a system timer of its own from SetTimer, as long as it runs.
  bool ReserveTimer() override;
  void ReleaseTimer() override;
  void ProcessEventsUntil(const std::function<bool()>& done) override;

  HINSTANCE Instance() const { return instance_; }
  // The application window: hidden, of no size, the owner of every form's window, and where the
  // tray icon, the wake-up and the session's end are told.
  HWND ApplicationWindow() const { return app_.get(); }
  // Gives the application window the tool-window style, or takes it away again.
  void SetToolWindow(bool tool);
  // The font of that description at a scale (ScaleForDpi), made once and kept until the
  // backend goes.
  HFONT Font(const forms::TFont& font, int scale);
  // Whether the window belongs to this program.
  bool Ours(HWND hwnd) const;

  void AddTray(Win32Tray* tray) { trays_.push_back(tray); }
  void RemoveTray(Win32Tray* tray);
  void AddWindow(Win32Window* window) { windows_.push_back(window); }
  void RemoveWindow(Win32Window* window);

 private:
  static LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT OnApplicationMessage(UINT message, WPARAM w, LPARAM l);
  void ArmWakeupTimer(std::optional<forms::Millis> delay) override;
  void SessionEnd();

  HINSTANCE instance_;
  OwnWindowHandle app_;
  UINT taskbarCreated_ = 0;
  // The ids of the timers held for TTimers, in the order they were taken. The wake-up is the
  // first of them, so that it never needs a timer of its own.
  std::vector<UINT_PTR> timers_;
  bool wakeupArmed_ = false;
  std::vector<Win32Tray*> trays_;
  std::vector<Win32Window*> windows_;  // in the order they were made
  std::map<std::tuple<std::string, int, bool>, FontHandle> fonts_;
};

}  // namespace blrwin
