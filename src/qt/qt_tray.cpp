#include "qt/qt_tray.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>

#include "qt/app_icon.h"
#include "qt/qt_text.h"
#include "qt/sni_tray.h"
#include "qt/xembed_tray.h"

namespace blrqt {

QIcon IconFromIco(std::span<const std::byte> icoFile) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(icoFile.data()),
                                             static_cast<qsizetype>(icoFile.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  // The ico reader does not move on by itself after a read.
  const int count = reader.imageCount();
  for (int i = 0; i < count; ++i) {
    QImage image;
    if (reader.jumpToImage(i) && reader.read(&image)) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QtTray::QtTray(forms::TraySink& sink, QDBusConnection bus) : sink_(sink) {
  auto changed = [this] {
    if (updating_) return;
    updating_ = true;
    queue_.Post([this] { Update(); });
  };
  sni_ = std::make_unique<SniTray>(guard_, queue_, changed, std::move(bus));
  xembed_ = std::make_unique<XembedTray>(sink, changed);
}

QtTray::~QtTray() = default;

namespace {
bool ModalOpen() {
  return QApplication::activeModalWidget() != nullptr;
}
}  // namespace

void QtTray::ModalGuard::NativeTrayMouse(forms::TrayAction action) {
  if (!ModalOpen()) sink_.NativeTrayMouse(action);
}

void QtTray::ModalGuard::NativeTrayMenuOpening() {
  if (!ModalOpen()) sink_.NativeTrayMenuOpening();
}

void QtTray::ModalGuard::NativeTrayMenuAt(forms::Point screen) {
  if (!ModalOpen()) sink_.NativeTrayMenuAt(screen);
}

void QtTray::ModalGuard::NativeTrayMenuChosen(const forms::TMenuItem& item) {
  if (!ModalOpen()) sink_.NativeTrayMenuChosen(item);
}

void QtTray::SetIcon(std::span<const std::byte> icoFile) {
  // Trays ask for sizes the icon file may lack (16, 22, 48 at 200 %): the program's own icon has
  // its design drawn at each of them.
  QIcon icon = AppIcon();
  if (icon.isNull()) icon = IconFromIco(icoFile);
  sni_->SetIcon(icon);
  xembed_->SetIcon(icon);
}

void QtTray::SetTip(std::string_view tip) {
  sni_->SetTip(FromUtf8(tip));
  xembed_->SetTip(FromUtf8(tip));
}

void QtTray::SetMenu(const forms::TMenuItem* root) {
  sni_->Menu().SetRoot(root);
}

void QtTray::MenuChanged() {
  sni_->Menu().Refresh();
}

void QtTray::SetVisible(bool visible) {
  visible_ = visible;
  if (!visible) {
    sni_->Withdraw();
    xembed_->Withdraw();
    return;
  }
  // Placed at once on an XEmbed tray that is there when no D-Bus host can come first (no bus, or
  // no watcher on it); otherwise once the watcher has said whether it has a host.
  if (sni_->Settled() && xembed_->Available()) xembed_->Place();
  updating_ = true;
  queue_.Post([this] { Update(); });
}

void QtTray::Update() {
  updating_ = false;
  if (!visible_) return;
  if (sni_->Available()) {
    xembed_->Withdraw();
    sni_->Place();
  } else if (!sni_->Settled()) {
    return;  // asked; the answer calls again
  } else if (xembed_->Available()) {
    sni_->Withdraw();
    xembed_->Place();
  } else {
    sni_->Withdraw();
    xembed_->Withdraw();
  }
  const bool placed = sni_->Placed() || xembed_->Placed();
  // A tray that has not answered yet keeps the last answer: a switch is no loss.
  const bool pending = sni_->Placing() || xembed_->Placing();
  const bool report = placed || (pending && placed_);
  if (report == placed_) return;
  placed_ = report;
  sink_.NativeTrayPlaced(report);
}

}  // namespace blrqt
