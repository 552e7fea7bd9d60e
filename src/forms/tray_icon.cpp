/*
 * Puts the form's icon into the notification area and turns the tray's reports into menu openings
 * and handler calls, each run through the application's Dispatch. Loaded registers the icon with
 * the application only when the backend made one, and Remove undoes that. Reports are dropped
 * while the application has a menu open. An item a host chooses runs only if it can be reached in
 * the popup menu.
 */
#include "forms/tray_icon.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/form.h"
#include "forms/menu.h"

namespace forms {
namespace {

// The item as the menu holds it, if a person could reach it there: every submenu on the way to
// it enabled. A host names items by number, and a number can name anything.
TMenuItem* Reachable(const TMenuItem& parent, const TMenuItem& wanted) {
  for (const auto& child : parent.Items()) {
    if (child.get() == &wanted) return child.get();
    // A disabled item's submenu is not searched. The wanted item itself is returned whatever its
    // Enabled, and Click checks that.
    if (!child->Enabled || child->Items().empty()) continue;
    if (TMenuItem* found = Reachable(*child, wanted)) return found;
  }
  return nullptr;
}

}  // namespace

TTrayIcon::TTrayIcon(TForm& owner, std::string name) : TComponent(std::move(name)), owner_(owner) {}

TTrayIcon::~TTrayIcon() {
  Remove();
}

void TTrayIcon::Loaded() {
  if (!Active || native_) return;
  TApplication& app = owner_.App();
  native_ = app.Native().CreateTray(*this);
  if (!native_) return;  // no notification area: the program goes on without the icon
  // Only an icon the backend actually made goes into the application's list.
  app.trayIcons_.push_back(this);
  native_->SetIcon(Icon);
  // Only the first 63 bytes of the tip are kept.
  native_->SetTip(std::string_view(Tip).substr(0, 63));
  native_->SetMenu(PopupMenu ? &PopupMenu->Items : nullptr);
  native_->SetVisible(true);
}

void TTrayIcon::Remove() {
  if (!native_) return;
  auto& icons = owner_.App().trayIcons_;
  icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
  // The host's menu is detached before the icon goes. placed_ is reset without firing
  // OnPlacedChange.
  native_->SetMenu(nullptr);
  native_->SetVisible(false);
  native_.reset();
  placed_ = false;
}

void TTrayIcon::MenuMayHaveChanged() {
  if (native_) native_->MenuChanged();
}

void TTrayIcon::OpenMenu(std::optional<Point> at) {
  TApplication& app = owner_.App();
  if (app.MenuOpen()) return;
  app.Dispatch([&] {
    if (OnShowMenu) OnShowMenu(this);
    // The point is read after OnShowMenu has run; a point from the host wins over the pointer
    // position.
    const Point where = at.value_or(app.Native().CursorPos());
    if (PopupMenu && PopupMenu->AutoPopup) {
      // The form is raised and takes the focus just before the menu opens, and only when the menu
      // pops up by itself.
      app.BringToForeground(owner_);
      PopupMenu->Popup(where.x, where.y);
    }
  });
}

void TTrayIcon::NativeTrayMouse(TrayAction action) {
  TApplication& app = owner_.App();
  if (app.MenuOpen()) return;
  switch (action) {
    case TrayAction::RightPress:
      OpenMenu(std::nullopt);
      break;
    case TrayAction::LeftPress:
      if (OnSimpelFunction) app.Dispatch([&] { OnSimpelFunction(this); });
      break;
    case TrayAction::LeftDoubleClick:
      if (OnDefaultFunction) app.Dispatch([&] { OnDefaultFunction(this); });
      break;
    case TrayAction::Other:
      break;
  }
}

void TTrayIcon::NativeTrayPlaced(bool placed) {
  // Only a change fires OnPlacedChange; repeated reports of the same state are dropped.
  if (placed == placed_) return;
  placed_ = placed;
  if (OnPlacedChange) owner_.App().Dispatch([&] { OnPlacedChange(this); });
}

void TTrayIcon::NativeTrayMenuOpening() {
  TApplication& app = owner_.App();
  if (app.MenuOpen()) return;
  app.Dispatch([&] {
    if (OnShowMenu) OnShowMenu(this);
    if (PopupMenu && PopupMenu->AutoPopup) app.BringToForeground(owner_);
  });
}

void TTrayIcon::NativeTrayMenuAt(Point screen) {
  OpenMenu(screen);
}

void TTrayIcon::NativeTrayMenuChosen(const TMenuItem& item) {
  if (!PopupMenu || owner_.App().MenuOpen()) return;
  // The host's item is matched by address in PopupMenu's tree, and one not found there runs
  // nothing.
  TMenuItem* chosen = Reachable(PopupMenu->Items, item);
  if (chosen) owner_.App().Dispatch([chosen] { chosen->Click(); });
}

}  // namespace forms
