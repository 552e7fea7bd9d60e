#include "qt/app_icon.h"

#include <QDirIterator>
#include <QImage>
#include <QPixmap>

namespace blrqt {

QIcon AppIcon() {
  QIcon icon;
  // The PNGs of dist/icons, compiled in by src/qt/CMakeLists.txt.
  QDirIterator it(QStringLiteral(":/blatherby/icons"), {QStringLiteral("*.png")});
  while (it.hasNext()) {
    const QImage image(it.next());
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace blrqt
