#include "qt/x11_background.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace blrqt::x11 {

void SetBackground(WindowId w, const QImage& picture) {
  xcb_connection_t* c = Connection();
  if (!c || picture.isNull()) return;
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), &error));
  std::free(error);
  // 24 and 32 bits deep windows take 32 bits a pixel, as Qt's RGB32 lays them out.
  if (!g || (g->depth != 24 && g->depth != 32)) return;
  const QImage image = picture.convertToFormat(g->depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
  const auto width = static_cast<std::uint16_t>(image.width());
  const auto height = static_cast<std::uint16_t>(image.height());
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, g->depth, pixmap, w, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // In bands that keep each request well under the server's limit (256 KiB without
  // BIG-REQUESTS).
  const int rowBytes = static_cast<int>(image.bytesPerLine());
  const int band = std::max(1, 65536 / rowBytes);
  for (int y = 0; y < height; y += band) {
    const int rows = std::min(band, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<std::uint16_t>(rows),
                  0, static_cast<std::int16_t>(y), 0, g->depth,
                  static_cast<std::uint32_t>(rows * rowBytes), image.constScanLine(y));
  }
  xcb_free_gc(c, gc);
  xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXMAP, &pixmap);
  // The window keeps its own reference.
  xcb_free_pixmap(c, pixmap);
  // And shows it now: a repaint Qt dropped, for an expose it has not handled yet, is made good.
  xcb_clear_area(c, 0, w, 0, 0, 0, 0);
  xcb_flush(c);
}

}  // namespace blrqt::x11
