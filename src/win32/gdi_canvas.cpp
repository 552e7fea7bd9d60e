#include "win32/gdi_canvas.h"

#include <algorithm>

#include "win32/handle.h"
#include "win32/win32_backend.h"

namespace blrwin {

COLORREF ToColorRef(forms::Color color) {
  if (color == forms::clInfoBk) return GetSysColor(COLOR_INFOBK);
  if (color == forms::clWindowText) return GetSysColor(COLOR_WINDOWTEXT);
  return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

int ScaleForDpi(UINT dpi) {
  const auto whole = (dpi + USER_DEFAULT_SCREEN_DPI / 2) / USER_DEFAULT_SCREEN_DPI;
  return std::max(1, static_cast<int>(whole));
}

RECT GdiCanvas::OnDevice(const forms::Rect& r) const {
  if (r.left <= 0 && r.top <= 0 && r.right() >= client_.width && r.bottom() >= client_.height)
    return RECT{0, 0, std::max(device_.width, r.right() * scale_),
                std::max(device_.height, r.bottom() * scale_)};
  return RECT{r.left * scale_, r.top * scale_, r.right() * scale_, r.bottom() * scale_};
}

void GdiCanvas::SetClip(const forms::Rect& clip) {
  const RECT r = OnDevice(clip);
  // The DC keeps a copy of the region.
  const RegionHandle region(CreateRectRgn(r.left, r.top, r.right, r.bottom));
  SelectClipRgn(dc_, region.get());
}

void GdiCanvas::FillRect(const forms::Rect& r, forms::Color c) {
  // ExtTextOut with an opaque rectangle fills without a brush to make and free.
  const RECT rect = OnDevice(r);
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
  // Each pixel a square block, never smoothed into its neighbours.
  SetStretchBltMode(dc_, COLORONCOLOR);
  StretchDIBits(dc_, topLeft.x * scale_, topLeft.y * scale_, bitmap.width * scale_,
                bitmap.height * scale_, 0, 0, bitmap.width, bitmap.height, bitmap.pixels.data(),
                &info, DIB_RGB_COLORS, SRCCOPY);
}

void GdiCanvas::DrawText(forms::Point topLeft, std::string_view text, const forms::TFont& font) {
  const std::wstring wide = Wide(text);
  const Selection selected(dc_, backend_.Font(font, scale_));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, ToColorRef(font.Color));
  SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  TextOutW(dc_, topLeft.x * scale_, topLeft.y * scale_, wide.c_str(),
           static_cast<int>(wide.size()));
}

}  // namespace blrwin
