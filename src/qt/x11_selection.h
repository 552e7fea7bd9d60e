// Follows the owner of a manager selection on the program's screen (ICCCM 2.8): "WM_S" for the
// window manager, "_NET_SYSTEM_TRAY_S" for the tray. A new owner says so in a MANAGER message to
// the root's structure listeners; the old one's end is the destruction of its window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>
#include <memory>

#include "qt/x11_connection.h"

namespace blrqt::x11 {

class SelectionWatch final : private QAbstractNativeEventFilter {
 public:
  // Calls `changed` with the new owner (0: none) from inside the X event handling, where
  // nothing may be mapped or waited for: post what takes longer.
  SelectionWatch(const char* prefix, std::function<void(WindowId owner)> changed);
  ~SelectionWatch() override;
  SelectionWatch(const SelectionWatch&) = delete;
  SelectionWatch& operator=(const SelectionWatch&) = delete;

  // The owner now, as last seen; 0 when there is none.
  WindowId Owner() const { return owner_; }
  std::uint32_t Selection() const { return selection_; }

 private:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  void Follow(WindowId owner);

  std::function<void(WindowId)> changed_;
  std::uint32_t selection_ = 0, manager_ = 0;
  WindowId root_ = 0, owner_ = 0;
};

// nullptr when the program is not on an X server.
std::unique_ptr<SelectionWatch> WatchSelection(const char* prefix,
                                               std::function<void(WindowId owner)> changed);

}  // namespace blrqt::x11
