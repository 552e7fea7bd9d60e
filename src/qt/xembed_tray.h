// The icon on an XEmbed tray (the freedesktop system tray protocol): a small window of our own,
// docked into whichever tray manager owns the screen's tray selection, followed as managers come
// and go. Qt's own tray icon cannot be used for this: once it has gone to D-Bus it never comes
// back.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "forms/backend.h"
#include "qt/x11_selection.h"

namespace blrqt {

class XembedIcon;

class XembedTray final : private QAbstractNativeEventFilter {
 public:
  // Presses on the icon go to the sink; `changed` is called (from inside the X event handling)
  // whenever Available or Placed may have changed.
  XembedTray(forms::TraySink& sink, std::function<void()> changed);
  ~XembedTray() override;
  XembedTray(const XembedTray&) = delete;
  XembedTray& operator=(const XembedTray&) = delete;

  // A tray manager is there and has not let a request to dock go unanswered.
  bool Available() const { return manager_ != 0 && !refused_; }
  // Puts the icon into the tray there is; called again after each change, for a new manager.
  void Place();
  // Takes the icon out of the tray, and its window away.
  void Withdraw();
  // The manager has taken the icon in.
  bool Placed() const { return embedded_; }
  // Asked to dock and not answered yet.
  bool Placing() const { return icon_ != nullptr && !embedded_ && answer_.isActive(); }

  void SetIcon(const QIcon& icon);
  void SetTip(const QString& tip);

 private:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  // The selection has a new owner (0: none).
  void ManagerChanged(std::uint32_t manager);
  void Create();
  void TakenIn();

  forms::TraySink& sink_;
  std::function<void()> changed_;
  std::uint32_t root_ = 0;
  std::unique_ptr<x11::SelectionWatch> watch_;
  std::uint32_t manager_ = 0;
  bool embedded_ = false, refused_ = false;
  XembedIcon* icon_ = nullptr;
  std::uint32_t iconWindow_ = 0;
  QIcon image_;
  QString tip_;
  // A manager that takes no notice of the request is as good as none.
  QTimer answer_;
};

}  // namespace blrqt
