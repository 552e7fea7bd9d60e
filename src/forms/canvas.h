// What a form paints onto: the backend supplies it (QPainter on screen, a pixel buffer in tests).
#pragma once

#include <string_view>

#include "forms/bitmap.h"
#include "forms/types.h"

namespace forms {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Later operations draw only inside this rectangle (client coordinates).
  virtual void SetClip(const Rect& clip) = 0;
  virtual void FillRect(const Rect& r, Color c) = 0;
  virtual void DrawBitmap(Point topLeft, const Bitmap& bitmap) = 0;
  // One line of text whose box's top-left is at the point.
  virtual void DrawText(Point topLeft, std::string_view text, const TFont& font) = 0;
};

}  // namespace forms
