// The controls placed on a form: pictures (TImage) and text (TLabel), on their common base
// TControl, which gives the frame, visibility and mouse events.
#pragma once

#include <optional>
#include <string>

#include "forms/bitmap.h"
#include "forms/canvas.h"
#include "forms/component.h"
#include "forms/types.h"

namespace forms {

class TForm;

// A control placed on a form: pictures and labels. Painted in creation order.
class TControl : public TComponent {
 public:
  TControl(TForm& owner, std::string name);
  int Left = 0, Top = 0, Width = 0, Height = 0;
  Rect BoundsRect() const { return Rect{Left, Top, Width, Height}; }
  bool Visible = true;  // read by painting and hit testing; assigning it repaints nothing
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TForm& Owner() const { return owner_; }
  virtual void Paint(Canvas& canvas) = 0;

 protected:
  friend class TForm;
  // The form is about to show for the first time.
  virtual void FormShowing() {}

 private:
  TForm& owner_;
};

class TImage : public TControl {
 public:
  using TControl::TControl;
  const Bitmap& Picture() const;
  void setPicture(Bitmap picture);
  // The bitmap resource of that name ("ImageRumbold"), decoded when the picture is first needed:
  // a picture that is never shown costs nothing.
  void setPictureResource(std::string name);
  bool Center = false;
  // Where the bitmap's top-left lands, in client coordinates.
  Point BitmapOrigin() const;
  void Paint(Canvas& canvas) override;

 private:
  mutable Bitmap picture_;
  mutable std::optional<std::string> resource_;  // decoded into picture_ when first needed
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string text);
  TFont Font;
  forms::Color Color = clInfoBk;
  bool Transparent = false;
  // The box fits its text; kept when false. Until its form first shows it waits, so that a form
  // that is made but not shown measures no text and needs no font.
  bool AutoSize = true;
  // Moves the box so that its middle stays at this x when the text's width changes.
  std::optional<int> CentreX;
  void Paint(Canvas& canvas) override;

 protected:
  void FormShowing() override;

 private:
  void Fit();
  std::string caption_;
};

}  // namespace forms
