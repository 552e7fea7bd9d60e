// The forms layer's Canvas over a QPainter, and the fonts and colours it resolves for text.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include "forms/canvas.h"

class QPainter;

namespace blrqt {

// The family as given (fontconfig substitutes), the height in pixels, bold or not.
QFont ToQFont(const forms::TFont& font);
// System colours become the desktop's tooltip background and window text.
QColor ToQColor(forms::Color color);
// One to one, opaque: 0x00RRGGBB pixels as RGB32.
QImage ToQImage(const forms::Bitmap& bitmap);

class QtCanvas final : public forms::Canvas {
 public:
  explicit QtCanvas(QPainter& painter) : painter_(painter) {}
  void SetClip(const forms::Rect& clip) override;
  void FillRect(const forms::Rect& r, forms::Color c) override;
  void DrawBitmap(forms::Point topLeft, const forms::Bitmap& bitmap) override;
  void DrawText(forms::Point topLeft, std::string_view text, const forms::TFont& font) override;

 private:
  QPainter& painter_;
};

}  // namespace blrqt
