// TTrayIcon: the program's icon in the notification area, which opens the popup menu.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "forms/backend.h"
#include "forms/component.h"
#include "forms/types.h"

namespace forms {

class TForm;
class TPopupMenu;

// The notification-area icon: shows Icon with Tip and opens PopupMenu on a right-button press,
// after making its form the foreground window. Hosts that show menus themselves get PopupMenu's
// items as they stand, kept up to date. While a menu of the program is open, whatever the tray
// reports (a press, a host's opening, choice or request for the menu) is dropped whole: it would
// run inside that menu's loop, and a host may send it any number of times.
class TTrayIcon : public TComponent, private TraySink {
 public:
  TTrayIcon(TForm& owner, std::string name);
  ~TTrayIcon() override;
  bool Active = true;
  std::span<const std::byte> Icon;  // an .ico file
  std::string Tip;                  // at most 63 characters are kept
  TPopupMenu* PopupMenu = nullptr;
  // The tray's events. The window definition assigns none of them.
  TNotifyEvent OnShowMenu;  // a right-button press, before the menu opens
  // The single-click event (a left-button press), under the name the window definition gives it.
  TNotifyEvent OnSimpelFunction;
  TNotifyEvent OnDefaultFunction;  // a left-button double-click
  // Placed changed: a notification area took the icon, or the one that held it went away.
  TNotifyEvent OnPlacedChange;
  // Puts the icon in the notification area (when Active); called once the definition is loaded.
  void Loaded();
  // Takes the icon out; also done by the destructor. OnPlacedChange is not fired.
  void Remove();
  // Whether the icon is in a notification area now. False while there is none, and until one has
  // taken the icon.
  bool Placed() const { return placed_; }

 private:
  friend class TApplication;
  void NativeTrayMouse(TrayAction action) override;
  void NativeTrayPlaced(bool placed) override;
  void NativeTrayMenuOpening() override;
  void NativeTrayMenuAt(Point screen) override;
  void NativeTrayMenuChosen(const TMenuItem& item) override;
  // What a right press does: the menu opens at the point, or at the pointer.
  void OpenMenu(std::optional<Point> at);
  void MenuMayHaveChanged();
  TForm& owner_;
  std::unique_ptr<NativeTray> native_;
  bool placed_ = false;
};

}  // namespace forms
