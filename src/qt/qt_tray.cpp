#include "qt/qt_tray.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>

#include "qt/qt_text.h"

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

QtTray::QtTray(forms::TraySink& sink) : sink_(sink), icon_(new QSystemTrayIcon) {
  // No context menu is set: under XEmbed Qt reports the right press as Context, which is when
  // the layer opens its own menu.
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     switch (reason) {
                       case QSystemTrayIcon::Context:
                         sink_.NativeTrayMouse(forms::TrayAction::RightPress);
                         break;
                       case QSystemTrayIcon::Trigger:
                         sink_.NativeTrayMouse(forms::TrayAction::LeftPress);
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         sink_.NativeTrayMouse(forms::TrayAction::LeftDoubleClick);
                         break;
                       default:
                         sink_.NativeTrayMouse(forms::TrayAction::Other);
                         break;
                     }
                   });
}

QtTray::~QtTray() {
  icon_->hide();
  // A press being handled may be what removes the icon: let Qt finish with it first.
  icon_.release()->deleteLater();
}

void QtTray::SetIcon(std::span<const std::byte> icoFile) {
  icon_->setIcon(IconFromIco(icoFile));
}

void QtTray::SetTip(std::string_view tip) {
  icon_->setToolTip(FromUtf8(tip));
}

void QtTray::SetVisible(bool visible) {
  icon_->setVisible(visible);
  // Qt puts the icon in a notification area whenever one shows up; it does not tell.
  if (visible) sink_.NativeTrayPlaced(true);
}

}  // namespace blrqt
