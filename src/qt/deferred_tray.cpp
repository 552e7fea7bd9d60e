/*
 * Stands in for a QtTray until a posted Start makes one: calls before then are stored, the last of
 * each kind winning, and replayed in Start; afterwards every call goes straight to the tray.
 */
#include "qt/deferred_tray.h"

#include <QMetaObject>

#include "qt/qt_tray.h"

namespace blrqt {

DeferredTray::DeferredTray(forms::TraySink& sink) : sink_(sink) {
  // Queued rather than called, so Start waits for the event loop and the setters below only store
  // meanwhile.
  QMetaObject::invokeMethod(
      &context_, [this] { Start(); }, Qt::QueuedConnection);
}

DeferredTray::~DeferredTray() = default;

void DeferredTray::Start() {
  tray_ = std::make_unique<QtTray>(sink_);
  if (icon_) tray_->SetIcon(*icon_);
  if (tip_) tray_->SetTip(*tip_);
  tray_->SetMenu(menu_);
  if (visible_) tray_->SetVisible(true);
}

void DeferredTray::SetIcon(std::span<const std::byte> icoFile) {
  if (tray_) return tray_->SetIcon(icoFile);
  // Only the span is kept, so its bytes must outlive the start.
  icon_ = icoFile;
}

void DeferredTray::SetTip(std::string_view tip) {
  if (tray_) return tray_->SetTip(tip);
  tip_ = std::string(tip);
}

void DeferredTray::SetVisible(bool visible) {
  if (tray_) return tray_->SetVisible(visible);
  visible_ = visible;
}

void DeferredTray::SetMenu(const forms::TMenuItem* root) {
  if (tray_) return tray_->SetMenu(root);
  menu_ = root;
}

void DeferredTray::MenuChanged() {
  // Before the start the tray reads the menu as it is then.
  if (tray_) tray_->MenuChanged();
}

}  // namespace blrqt
