// Plain value types of the forms layer: geometry, colours, fonts and the enumerations that
// the window definitions use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace forms {

struct Point {
  int x = 0, y = 0;
  friend bool operator==(Point, Point) = default;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(Size, Size) = default;
};

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool Contains(Point p) const {
    return p.x >= left && p.x < right() && p.y >= top && p.y < bottom();
  }
  Rect Intersected(const Rect& o) const {
    int l = std::max(left, o.left), t = std::max(top, o.top);
    int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return Rect{l, t, std::max(0, r - l), std::max(0, b - t)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Floor division, so that centring rounds down for negative differences too.
inline constexpr int FloorDiv(int a, int b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// 0x00RRGGBB.
using Color = std::uint32_t;
inline constexpr Color clBlack = 0x000000;
inline constexpr Color clWhite = 0xFFFFFF;
// System colours: the backend resolves them (tooltip background, window text).
inline constexpr Color clInfoBk = 0xFF000001;
inline constexpr Color clWindowText = 0xFF000002;
inline constexpr bool IsSystemColor(Color c) {
  return (c & 0xFF000000) != 0;
}

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 11;  // character height in pixels, without internal leading
  bool Bold = false;
  forms::Color Color = clWindowText;
  friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TBorderStyle { bsSingle, bsDialog };
enum class TPosition { poDesigned, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TPopupAlignment { paLeft, paRight, paCenter };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;

struct TShiftState {
  bool Shift = false, Ctrl = false, Alt = false;
  bool None() const { return !Shift && !Ctrl && !Alt; }
};

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace forms
