// The notification-area icon through Shell_NotifyIconA: the icon with its tip, presses told to
// the forms layer, and the icon added again when the taskbar starts again or, after an add that
// failed, until one takes.
#pragma once

#include "forms/backend.h"
#include "win32/handle.h"
#include "win32/windows_api.h"

namespace blrwin {

class Win32Backend;

// An icon of the .ico file's image at the size given (0: the image's own), or none.
IconHandle IconFromIco(std::span<const std::byte> icoFile, int width, int height);

class Win32Tray final : public forms::NativeTray {
 public:
  // What the shell sends the application window about the icon: its id, then the mouse message.
  static constexpr UINT kCallbackMessage = WM_APP + 1;
  // How long a failed add waits before it is tried again.
  static constexpr UINT kRetryMs = 2000;

  Win32Tray(Win32Backend& backend, forms::TraySink& sink);
  ~Win32Tray() override;
  void SetIcon(std::span<const std::byte> icoFile) override;
  void SetTip(std::string_view tip) override;
  void SetVisible(bool visible) override;
  // The shell shows no menu of its own: a right press opens the program's.
  void SetMenu(const forms::TMenuItem*) override {}
  void MenuChanged() override {}

  WPARAM Id() const { return data_.uID; }
  void OnCallback(UINT mouseMessage);
  // The taskbar started (again) and holds none of the icons it had.
  void AddAgain();
  // A timer of the application window fired; the tray's own tries the add again.
  void OnTimer(UINT_PTR id);

 private:
  void Add();
  // The timer of the tries after a failed add: the application window's, one per icon.
  UINT_PTR RetryTimer() const { return 0x40 + data_.uID; }
  void StopRetrying();

  Win32Backend& backend_;
  forms::TraySink& sink_;
  NOTIFYICONDATAA data_{};
  IconHandle icon_;
  bool visible_ = false;
  bool added_ = false;
  bool retrying_ = false;
};

}  // namespace blrwin
