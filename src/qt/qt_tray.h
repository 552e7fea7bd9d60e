// The notification-area icon, on whichever kind of tray the desktop has: a D-Bus host
// (StatusNotifierItem) when a watcher with a host is there, an XEmbed tray otherwise, never both,
// switching as trays come and go. Presses go to the forms layer, which opens its menu itself; the
// layer is told whether the icon is in a tray.
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <memory>
#include <span>

#include "forms/backend.h"
#include "qt/task_queue.h"

namespace blrqt {

class SniTray;
class XembedTray;

// Every image of an .ico file, as an icon; null when none could be read.
QIcon IconFromIco(std::span<const std::byte> icoFile);

class QtTray final : public forms::NativeTray {
 public:
  // D-Bus hosts are looked for on that bus.
  explicit QtTray(forms::TraySink& sink, QDBusConnection bus = QDBusConnection::sessionBus());
  ~QtTray() override;
  void SetIcon(std::span<const std::byte> icoFile) override;
  void SetTip(std::string_view tip) override;
  void SetVisible(bool visible) override;
  void SetMenu(const forms::TMenuItem* root) override;
  void MenuChanged() override;

 private:
  // Puts the icon on the tray there is now and tells the layer where it is; run from the queue.
  void Update();

  // What D-Bus hosts ask goes to the layer through here: dropped while a Qt modal dialog (a
  // message box) is open, as presses on the XEmbed icon are.
  class ModalGuard final : public forms::TraySink {
   public:
    explicit ModalGuard(forms::TraySink& sink) : sink_(sink) {}
    void NativeTrayMouse(forms::TrayAction action) override;
    void NativeTrayPlaced(bool placed) override { sink_.NativeTrayPlaced(placed); }
    void NativeTrayMenuOpening() override;
    void NativeTrayMenuAt(forms::Point screen) override;
    void NativeTrayMenuChosen(const forms::TMenuItem& item) override;

   private:
    forms::TraySink& sink_;
  };

  forms::TraySink& sink_;
  ModalGuard guard_{sink_};
  TaskQueue queue_;  // first made, last gone: what it holds may use the rest
  std::unique_ptr<SniTray> sni_;
  std::unique_ptr<XembedTray> xembed_;
  bool visible_ = false;
  bool updating_ = false;  // an Update is queued
  bool placed_ = false;    // as the layer was last told
};

}  // namespace blrqt
