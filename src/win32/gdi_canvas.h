// The forms layer's Canvas on a GDI device context: clipping, fills, bitmaps and text.
#pragma once

#include "forms/canvas.h"
#include "win32/windows_api.h"

namespace blrwin {

class Win32Backend;

// A system colour (clInfoBk, clWindowText) as the system has it now, or the colour itself.
COLORREF ToColorRef(forms::Color color);

class GdiCanvas final : public forms::Canvas {
 public:
  GdiCanvas(Win32Backend& backend, HDC dc) : backend_(backend), dc_(dc) {}
  void SetClip(const forms::Rect& clip) override;
  void FillRect(const forms::Rect& r, forms::Color c) override;
  void DrawBitmap(forms::Point topLeft, const forms::Bitmap& bitmap) override;
  void DrawText(forms::Point topLeft, std::string_view text, const forms::TFont& font) override;

 private:
  Win32Backend& backend_;
  HDC dc_;
};

}  // namespace blrwin
