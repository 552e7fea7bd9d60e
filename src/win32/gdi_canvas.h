// The forms layer's Canvas on a GDI device context: clipping, fills, bitmaps and text, drawn at
// a whole-number scale of the form's own pixels.
#pragma once

#include "forms/canvas.h"
#include "win32/windows_api.h"

namespace blrwin {

class Win32Backend;

// A system colour (clInfoBk, clWindowText) as the system has it now, or the colour itself.
COLORREF ToColorRef(forms::Color color);

// Device pixels to one of the form's at a dpi: the nearest whole number, halves rounded up, as
// the Linux build rounds the desktop's scale. A picture's pixel is then a square block of
// device pixels, sharp at 150 % as at 200 %.
int ScaleForDpi(UINT dpi);

class GdiCanvas final : public forms::Canvas {
 public:
  // client is the form's client area in its own pixels, device the DC's in device pixels,
  // which the system may have made larger than client times scale.
  GdiCanvas(Win32Backend& backend, HDC dc, int scale, forms::Size client, forms::Size device)
      : backend_(backend), dc_(dc), scale_(scale), client_(client), device_(device) {}
  void SetClip(const forms::Rect& clip) override;
  void FillRect(const forms::Rect& r, forms::Color c) override;
  void DrawBitmap(forms::Point topLeft, const forms::Bitmap& bitmap) override;
  void DrawText(forms::Point topLeft, std::string_view text, const forms::TFont& font) override;

 private:
  // In device pixels; a rectangle over the whole client area reaches the DC's edges, so that
  // the form's background covers every pixel of the window.
  RECT OnDevice(const forms::Rect& r) const;

  Win32Backend& backend_;
  HDC dc_;
  int scale_;
  forms::Size client_;
  forms::Size device_;
};

}  // namespace blrwin
