#include "win32/gdi_canvas.h"

#include "win32/handle.h"
#include "win32/win32_backend.h"

namespace blrwin {

COLORREF ToColorRef(forms::Color color) {
  if (color == forms::clInfoBk) return GetSysColor(COLOR_INFOBK);
  if (color == forms::clWindowText) return GetSysColor(COLOR_WINDOWTEXT);
  return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

void GdiCanvas::SetClip(const forms::Rect& clip) {
  // The DC keeps a copy of the region.
  const RegionHandle region(CreateRectRgn(clip.left, clip.top, clip.right(), clip.bottom()));
  SelectClipRgn(dc_, region.get());
}

void GdiCanvas::FillRect(const forms::Rect& r, forms::Color c) {
  // ExtTextOut with an opaque rectangle fills without a brush to make and free.
  const RECT rect{r.left, r.top, r.right(), r.bottom()};
  SetBkColor(dc_, ToColorRef(c));
  ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

void GdiCanvas::DrawBitmap(forms::Point topLeft, const forms::Bitmap& bitmap) {
  if (bitmap.empty()) return;
  // The decoded pixels, 0x00RRGGBB top row first, are a top-down 32-bit DIB as they lie.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bitmap.width;
  info.bmiHeader.biHeight = -bitmap.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc_, topLeft.x, topLeft.y, static_cast<DWORD>(bitmap.width),
                    static_cast<DWORD>(bitmap.height), 0, 0, 0, static_cast<UINT>(bitmap.height),
                    bitmap.pixels.data(), &info, DIB_RGB_COLORS);
}

void GdiCanvas::DrawText(forms::Point topLeft, std::string_view text, const forms::TFont& font) {
  const std::wstring wide = Wide(text);
  const Selection selected(dc_, backend_.Font(font));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, ToColorRef(font.Color));
  SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  TextOutW(dc_, topLeft.x, topLeft.y, wide.c_str(), static_cast<int>(wide.size()));
}

}  // namespace blrwin
