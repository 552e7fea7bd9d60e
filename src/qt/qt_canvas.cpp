/*
 * Turns the forms layer's fonts, colours and bitmaps into Qt values, and QtCanvas draws with them
 * on a QPainter it only refers to, which the caller owns; each draw call builds its QFont or
 * QImage anew from the forms value.
 */
#include "qt/qt_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QToolTip>
#include <cstring>

#include "qt/qt_text.h"

namespace blrqt {

QFont ToQFont(const forms::TFont& font) {
  QFont f(QString::fromStdString(font.Name));
  // Heights of zero or less are raised to one pixel, since setPixelSize needs a positive size.
  f.setPixelSize(std::max(1, font.Height));
  f.setBold(font.Bold);
  return f;
}

QColor ToQColor(forms::Color color) {
  if (color == forms::clInfoBk) return QToolTip::palette().color(QPalette::ToolTipBase);
  if (color == forms::clWindowText) return QPalette().color(QPalette::WindowText);
  // Any other value keeps its low 24 bits as 0xRRGGBB and is made opaque, e.g. 0x12345678 becomes
  // 0xFF345678.
  return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (color & 0xFFFFFFu)));
}

QImage ToQImage(const forms::Bitmap& bitmap) {
  if (bitmap.empty()) return {};
  QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const forms::Color* src = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width;
    for (int x = 0; x < bitmap.width; ++x) row[x] = 0xFF000000u | (src[x] & 0xFFFFFFu);
  }
  return image;
}

void QtCanvas::SetClip(const forms::Rect& clip) {
  painter_.setClipRect(QRect(clip.left, clip.top, clip.width, clip.height));
}

void QtCanvas::FillRect(const forms::Rect& r, forms::Color c) {
  painter_.fillRect(QRect(r.left, r.top, r.width, r.height), ToQColor(c));
}

void QtCanvas::DrawBitmap(forms::Point topLeft, const forms::Bitmap& bitmap) {
  if (bitmap.empty()) return;
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_.drawImage(QPoint(topLeft.x, topLeft.y), ToQImage(bitmap));
}

void QtCanvas::DrawText(forms::Point topLeft, std::string_view text, const forms::TFont& font) {
  const QFont f = ToQFont(font);
  painter_.setFont(f);
  painter_.setPen(ToQColor(font.Color));
  const QFontMetrics metrics(f);
  // Qt places text by its baseline and the forms layer by its top, so the font's ascent is added
  // to y.
  painter_.drawText(QPoint(topLeft.x, topLeft.y + metrics.ascent()), FromUtf8(text));
}

}  // namespace blrqt
