#include "forms/tray_icon.h"

#include "forms/application.h"
#include "forms/form.h"
#include "forms/menu.h"

namespace forms {

TTrayIcon::TTrayIcon(TForm& owner, std::string name) : TComponent(std::move(name)), owner_(owner) {}

TTrayIcon::~TTrayIcon() {
  Remove();
}

void TTrayIcon::Loaded() {
  if (!Active || native_) return;
  native_ = owner_.App().Native().CreateTray(*this);
  if (!native_) return;  // no notification area: the program goes on without the icon
  native_->SetIcon(Icon);
  native_->SetTip(std::string_view(Tip).substr(0, 63));
  native_->SetVisible(true);
}

void TTrayIcon::Remove() {
  if (!native_) return;
  native_->SetVisible(false);
  native_.reset();
}

void TTrayIcon::NativeTrayMouse(TrayAction action) {
  TApplication& app = owner_.App();
  switch (action) {
    case TrayAction::RightPress:
      app.Dispatch([&] {
        if (OnShowMenu) OnShowMenu(this);
        const Point at = app.Native().CursorPos();
        if (PopupMenu && PopupMenu->AutoPopup) {
          app.BringToForeground(owner_);
          PopupMenu->Popup(at.x, at.y);
        }
      });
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

}  // namespace forms
