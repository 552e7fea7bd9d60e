/*
 * Controls join their form's list when made; TImage decodes a named bitmap resource at its first
 * use, and TLabel sizes itself to its text once its form has shown.
 */
#include "forms/controls.h"

#include "forms/application.h"
#include "forms/form.h"

namespace forms {

// Joining here fixes painting order as creation order; hit testing walks the same list backwards.
TControl::TControl(TForm& owner, std::string name) : TComponent(std::move(name)), owner_(owner) {
  owner.controls_.push_back(this);
}

const Bitmap& TImage::Picture() const {
  if (resource_) {
    picture_ = LoadBitmapResource(*resource_);
    // Cleared so decoding happens once; a missing or undecodable resource leaves an empty picture.
    resource_.reset();
  }
  return picture_;
}

void TImage::setPicture(Bitmap picture) {
  picture_ = std::move(picture);
  resource_.reset();
}

void TImage::setPictureResource(std::string name) {
  picture_ = Bitmap{};
  resource_ = std::move(name);
}

Point TImage::BitmapOrigin() const {
  if (!Center) return Point{Left, Top};
  return Point{Left + FloorDiv(Width - Picture().width, 2),
               Top + FloorDiv(Height - Picture().height, 2)};
}

void TImage::Paint(Canvas& canvas) {
  if (!Picture().empty()) canvas.DrawBitmap(BitmapOrigin(), Picture());
}

void TLabel::setCaption(std::string text) {
  if (text == caption_) return;
  caption_ = std::move(text);
  if (Owner().ShownBefore()) Fit();
}

void TLabel::FormShowing() {
  Fit();
}

void TLabel::Fit() {
  if (!AutoSize) return;
  const Size extent = Owner().App().Native().TextExtent(Font, caption_);
  Width = extent.width;
  Height = extent.height;
  // With CentreX 100 and a width of 41, Left becomes 100 - 20 = 80.
  if (CentreX) Left = *CentreX - Width / 2;
}

void TLabel::Paint(Canvas& canvas) {
  if (!Transparent) canvas.FillRect(BoundsRect(), Color);
  canvas.DrawText(Point{Left, Top}, caption_, Font);
}

}  // namespace forms
