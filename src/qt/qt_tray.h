// The notification-area icon: on an XEmbed tray, followed as trays come and go. Presses go to the
// forms layer, which opens its menu itself; the layer is told whether the icon is in a tray.
#pragma once

#include <QIcon>
#include <QTimer>
#include <memory>
#include <span>

#include "forms/backend.h"

namespace blrqt {

class XembedTray;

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
  // Puts the icon where it can be now and tells the layer where it is. Run from the event loop
  // (a zero timer), never from inside the X event handling or a wait that only takes the window
  // system's events.
  void Update();
  void UpdateSoon() { update_.start(); }

  forms::TraySink& sink_;
  std::unique_ptr<XembedTray> xembed_;
  bool visible_ = false;
  bool placed_ = false;  // as the layer was last told
  QTimer update_;
};

}  // namespace blrqt
