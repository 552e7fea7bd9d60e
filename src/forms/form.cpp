#include "forms/form.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/controls.h"
#include "forms/menu.h"

namespace forms {

TForm::TForm(TApplication& app, std::string name) : TComponent(std::move(name)), app_(app) {}

TForm::~TForm() {
  if (app_.focused_ == this) app_.focused_ = nullptr;
}

void TForm::Loaded(bool visible) {
  native_ = app_.backend_.CreateWindow(*this);
  native_->SetCaption(Caption);
  native_->SetClientSize(Size{ClientWidth, ClientHeight});
  native_->SetFrame(WindowFrame{BorderStyle == TBorderStyle::bsDialog, BorderIcons});
  native_->SetStayOnTop(formStyle_ == TFormStyle::fsStayOnTop);
  native_->SetSkipTaskbar(app_.ToolWindows());
  native_->SetTooltip(ShowHint ? Hint : std::string());
  // Made on the display before the components load: what the window asks of the display (its
  // frame) is answered while they do.
  if (visible) native_->Realize();
  LoadComponents();
  if (visible) setVisible(true);
}

void TForm::setFormStyle(TFormStyle style) {
  formStyle_ = style;
  if (native_) native_->SetStayOnTop(style == TFormStyle::fsStayOnTop);
}

void TForm::setVisible(bool visible) {
  if (visible == visible_ || !native_) return;
  visible_ = visible;
  if (!visible) {
    native_->Hide();
    return;
  }
  ShowNative();
  // Showing a window activates it, and the focus entering it goes through the activation rule.
  app_.FocusEntered(*this);
}

void TForm::ShowNative() {
  native_->SetSkipTaskbar(app_.ToolWindows());
  if (shownBefore_) {
    native_->Show();
    return;
  }
  shownBefore_ = true;
  for (TControl* c : controls_) c->FormShowing();
  if (Position == TPosition::poScreenCenter) {
    const Size screen = app_.backend_.ScreenSize();
    const Size outer = native_->OuterSize();
    Left = std::max(0, FloorDiv(screen.width - outer.width, 2));
    Top = std::max(0, FloorDiv(screen.height - outer.height, 2));
  }
  native_->ShowAt(Point{Left, Top});
}

void TForm::Repaint() {
  if (native_ && visible_) native_->RepaintNow();
}

void TForm::Close() {
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (app_.MainForm == this)
    app_.Terminate();
  else
    Hide();
}

TModalResult TForm::ShowModal() {
  struct Restore {
    TForm& form;
    TForm* saved;
    ~Restore() {
      form.Hide();
      form.modal_ = false;
      form.app_.SetFocusedSilently(saved);
    }
  };
  ModalResult = mrNone;
  modal_ = true;
  Restore restore{*this, app_.focused_};
  app_.SetFocusedSilently(this);
  Show();
  // The handler that opened the form is still running: what it changed is told before the wait.
  app_.MenusMayHaveChanged();
  app_.backend_.ProcessEventsUntil([this] { return ModalResult != mrNone || app_.Terminated(); });
  if (ModalResult == mrNone) ModalResult = mrCancel;
  return ModalResult;
}

TControl* TForm::ControlAt(Point p) const {
  const Rect client{0, 0, ClientWidth, ClientHeight};
  if (!client.Contains(p)) return nullptr;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible && (*it)->BoundsRect().Contains(p)) return *it;
  }
  return nullptr;
}

void TForm::PaintTo(Canvas& canvas) {
  const Rect client{0, 0, ClientWidth, ClientHeight};
  canvas.SetClip(client);
  canvas.FillRect(client, Color);
  for (TControl* c : controls_) {
    if (!c->Visible) continue;
    const Rect clip = c->BoundsRect().Intersected(client);
    if (clip.empty()) continue;
    canvas.SetClip(clip);
    c->Paint(canvas);
  }
  canvas.SetClip(client);
}

void TForm::NativeMouseDown(TMouseButton button, Point client) {
  if (button != TMouseButton::mbLeft) return;
  TControl* c = ControlAt(client);
  pressed_ = c ? static_cast<TObject*>(c) : static_cast<TObject*>(this);
  leftDown_ = true;
}

void TForm::NativeMouseUp(TMouseButton button, Point client) {
  if (button == TMouseButton::mbLeft) {
    if (!leftDown_) return;
    leftDown_ = false;
    TControl* c = ControlAt(client);
    const bool inClient = Rect{0, 0, ClientWidth, ClientHeight}.Contains(client);
    TObject* target = c ? static_cast<TObject*>(c) : (inClient ? this : nullptr);
    if (!target || target != pressed_) return;  // a click starts and ends on the same thing
    if (c && c->OnClick)
      app_.Dispatch([c] { c->OnClick(c); });
    else if (!c && OnClick)
      app_.Dispatch([this] { OnClick(this); });
    return;
  }
  if (button == TMouseButton::mbRight && PopupMenu && PopupMenu->AutoPopup &&
      Rect{0, 0, ClientWidth, ClientHeight}.Contains(client)) {
    const Point at = native_->ClientToScreen(client);
    app_.Dispatch([this, at] { PopupMenu->Popup(at.x, at.y); });
  }
}

void TForm::NativeDoubleClick(TMouseButton button, Point client) {
  if (button != TMouseButton::mbLeft) return;
  TControl* c = ControlAt(client);
  if (c && c->OnDblClick) app_.Dispatch([c] { c->OnDblClick(c); });
}

void TForm::NativeContextKey(TShiftState shift) {
  if (!shift.None() || !PopupMenu || !PopupMenu->AutoPopup) return;
  const Point at = native_->ClientToScreen(Point{0, 0});
  app_.Dispatch([this, at] { PopupMenu->Popup(at.x, at.y); });
}

void TForm::NativeCloseRequest() {
  app_.Dispatch([this] { Close(); });
}

void TForm::NativeMinimized() {
  app_.Dispatch([this] {
    // Late news of a window the program hid meanwhile changes nothing.
    if (!visible_) return;
    Hide();
    if (OnMinimize) {
      OnMinimize(this);
    } else {
      Show();
    }
  });
}

void TForm::NativeFocusIn() {
  // The desktop reports focus changes late: one that arrives after the form was hidden is not the
  // keyboard focus entering it (a hidden window cannot have the focus).
  if (visible_) app_.FocusEntered(*this);
}

}  // namespace forms
