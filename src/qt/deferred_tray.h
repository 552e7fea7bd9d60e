// The notification-area icon, put in its tray once the main window has asked to be shown: the
// tray's own start (the session bus, a D-Bus host or an XEmbed tray, the icon's window) then
// runs while the window manager maps the window, instead of holding the window back. It still
// comes before the first clip: the wait for the window to be exposed lets posted work run.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "forms/backend.h"

namespace blrqt {

class QtTray;

class DeferredTray final : public forms::NativeTray {
 public:
  explicit DeferredTray(forms::TraySink& sink);
  ~DeferredTray() override;

  void SetIcon(std::span<const std::byte> icoFile) override;
  void SetTip(std::string_view tip) override;
  void SetVisible(bool visible) override;
  void SetMenu(const forms::TMenuItem* root) override;
  void MenuChanged() override;

 private:
  // Makes the tray and gives it what it was told meanwhile.
  void Start();

  forms::TraySink& sink_;
  QObject context_;  // the posted start dies with it
  std::unique_ptr<QtTray> tray_;
  std::optional<std::span<const std::byte>> icon_;
  std::optional<std::string> tip_;
  const forms::TMenuItem* menu_ = nullptr;
  bool visible_ = false;
};

}  // namespace blrqt
