#include "qt/app_icon.h"

#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <span>

// The icon's images, decoded when the program was built (src/qt/icon_pixels.cpp).
extern "C" {
extern const std::uint32_t blr_app_icon[];
extern const std::uint32_t blr_app_icon_end[];
}

namespace blrqt {

QIcon AppIcon() {
  // The images are the executable's own bytes: nothing is decoded, copied or converted, not here
  // and not when Qt writes a window's _NET_WM_ICON, which takes this very format.
  QIcon icon;
  std::span<const std::uint32_t> rest(blr_app_icon, blr_app_icon_end);
  while (rest.size() >= 2) {
    const std::uint32_t width = rest[0], height = rest[1];
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (width == 0 || height == 0 || rest.size() - 2 < pixels) break;
    const QImage image(reinterpret_cast<const uchar*>(rest.data() + 2), static_cast<int>(width),
                       static_cast<int>(height), static_cast<qsizetype>(width) * 4,
                       QImage::Format_ARGB32);
    icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
    rest = rest.subspan(2 + pixels);
  }
  return icon;
}

}  // namespace blrqt
