#include "qt/app_icon.h"

#include <xcb/xcb.h>

#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <span>

// The icon's images, decoded when the program was built (src/qt/icon_pixels.cpp), one after
// another as _NET_WM_ICON lays them out: width, height, then that many ARGB pixels.
extern "C" {
extern const std::uint32_t blr_app_icon[];
extern const std::uint32_t blr_app_icon_end[];
}

namespace blrqt {
namespace {

std::span<const std::uint32_t> Cardinals() {
  return {blr_app_icon, blr_app_icon_end};
}

}  // namespace

QIcon AppIcon() {
  // The images are the executable's own bytes: nothing is decoded, copied or converted.
  QIcon icon;
  std::span<const std::uint32_t> rest = Cardinals();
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

void SetWindowIcon(x11::WindowId window) {
  xcb_connection_t* c = x11::Connection();
  if (!c || !window) return;
  const std::span<const std::uint32_t> data = Cardinals();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x11::InternAtom("_NET_WM_ICON"),
                      XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(data.size()), data.data());
}

}  // namespace blrqt
