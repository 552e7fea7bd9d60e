#include "qt/app_icon.h"

#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <vector>

namespace blrqt {

QIcon AppIcon() {
  // Decoded once, the windows and the tray sharing it: start-up waits for it. Kept as images, so
  // that no pixmap outlives the application.
  static const std::vector<QImage> images = [] {
    std::vector<QImage> sizes;
    // The PNGs of dist/icons, compiled in by src/qt/CMakeLists.txt.
    QDirIterator it(QStringLiteral(":/blatherby/icons"), {QStringLiteral("*.png")});
    while (it.hasNext()) {
      QImage image(it.next());
      if (!image.isNull()) sizes.push_back(std::move(image));
    }
    return sizes;
  }();
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace blrqt
