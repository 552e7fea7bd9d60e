// TTrayIcon: the program's icon in the notification area, which opens the popup menu.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "forms/backend.h"
#include "forms/component.h"
#include "forms/types.h"

namespace forms {

class TForm;
class TPopupMenu;

// The notification-area icon: shows Icon with Tip and opens PopupMenu on a right-button press,
// after making its form the foreground window.
class TTrayIcon : public TComponent, private TraySink {
 public:
  TTrayIcon(TForm& owner, std::string name);
  ~TTrayIcon() override;
  bool Active = true;
  std::span<const std::byte> Icon;  // an .ico file
  std::string Tip;                  // at most 63 characters are kept
  TPopupMenu* PopupMenu = nullptr;
  // The tray's events, none of which the program assigns.
  TNotifyEvent OnShowMenu;  // a right-button press, before the menu opens
  // The single-click event (a left-button press), under the name the window definition gives it.
  TNotifyEvent OnSimpelFunction;
  TNotifyEvent OnDefaultFunction;  // a left-button double-click
  // Puts the icon in the notification area (when Active); called once the definition is loaded.
  void Loaded();
  // Takes the icon out; also done by the destructor.
  void Remove();
  bool Placed() const { return native_ != nullptr; }

 private:
  void NativeTrayMouse(TrayAction action) override;
  TForm& owner_;
  std::unique_ptr<NativeTray> native_;
};

}  // namespace forms
