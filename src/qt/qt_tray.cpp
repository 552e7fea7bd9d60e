#include "qt/qt_tray.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>

#include "qt/qt_text.h"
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

QtTray::QtTray(forms::TraySink& sink) : sink_(sink) {
  update_.setSingleShot(true);
  update_.setInterval(0);
  QObject::connect(&update_, &QTimer::timeout, [this] { Update(); });
  xembed_ = std::make_unique<XembedTray>(sink, [this] { UpdateSoon(); });
}

QtTray::~QtTray() = default;

void QtTray::SetIcon(std::span<const std::byte> icoFile) {
  xembed_->SetIcon(IconFromIco(icoFile));
}

void QtTray::SetTip(std::string_view tip) {
  xembed_->SetTip(FromUtf8(tip));
}

void QtTray::SetVisible(bool visible) {
  visible_ = visible;
  if (visible) {
    UpdateSoon();
    xembed_->Dock();
  } else {
    xembed_->Undock();
  }
}

void QtTray::Update() {
  if (!visible_) return;
  if (xembed_->Available()) {
    xembed_->Dock();
  } else {
    xembed_->Undock();
  }
  const bool placed = xembed_->Embedded();
  // A tray that has not answered yet keeps the last answer: a switch is no loss.
  const bool pending = xembed_->Docking();
  const bool report = placed || (pending && placed_);
  if (report == placed_) return;
  placed_ = report;
  sink_.NativeTrayPlaced(report);
}

}  // namespace blrqt
