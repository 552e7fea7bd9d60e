// The notification-area icon: a QSystemTrayIcon with no Qt menu of its own; presses go to the
// forms layer, which opens its menu itself.
#pragma once

#include <QSystemTrayIcon>
#include <memory>

#include "forms/backend.h"

namespace blrqt {

// Every image of an .ico file, as an icon; null when none could be read.
QIcon IconFromIco(std::span<const std::byte> icoFile);

class QtTray final : public forms::NativeTray {
 public:
  explicit QtTray(forms::TraySink& sink);
  ~QtTray() override;
  void SetIcon(std::span<const std::byte> icoFile) override;
  void SetTip(std::string_view tip) override;
  void SetVisible(bool visible) override;
  void SetMenu(const forms::TMenuItem*) override {}
  void MenuChanged() override {}

 private:
  forms::TraySink& sink_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace blrqt
