/*
 * Implements the controls, menus, timers, tray icon, forms and application object on top of a
 * backend. The backend calls in through sinks, such as a form's Native* methods and the
 * application's NativeWakeup. User handlers are run through TApplication::Dispatch, which turns a
 * std::exception into a message and lets the event loop go on. Controls register with their form
 * as they are constructed, and that order is both paint order and the reverse of hit-test order.
 * Timers register with the application, which keeps the backend's wake-up at the earliest due time
 * among them.
 */
#include "forms/forms.h"

#include <algorithm>

namespace forms {

// Each TApplication constructor sets this, so the last one made wins. Its destructor clears it
// only if it still points at that application.
TApplication* Application = nullptr;

namespace {

// Floor division, so that centring rounds down for negative differences too.
int FloorDiv(int a, int b) {
  // C++ division truncates toward zero, so one is subtracted when there is a remainder and the
  // signs differ: FloorDiv(-3, 2) gives -1 - 1 = -2, where -3 / 2 alone gives -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

// ---- TControl, TImage, TLabel ----

TControl::TControl(TForm& owner, std::string name) : TComponent(std::move(name)), owner_(owner) {
  // A control made later is painted over earlier ones and wins clicks over them.
  owner.controls_.push_back(this);
}

Point TImage::BitmapOrigin() const {
  // With Center, the picture's middle lands on the frame's middle. A picture larger than the frame
  // starts before it: Width 10 and a picture width of 15 give FloorDiv(-5, 2) = -3, so Left - 3.
  if (!Center) return Point{Left, Top};
  return Point{Left + FloorDiv(Width - Picture.width, 2),
               Top + FloorDiv(Height - Picture.height, 2)};
}

void TImage::Paint(Canvas& canvas) {
  // An empty picture draws nothing. Whatever falls outside the frame is cut off by the clip that
  // PaintTo sets.
  if (!Picture.empty()) canvas.DrawBitmap(BitmapOrigin(), Picture);
}

void TLabel::setCaption(std::string text) {
  caption_ = std::move(text);
  if (!AutoSize) return;
  // Only with AutoSize does a new caption resize the label, to the backend's measurement of the
  // text in the label's font.
  const Size extent = Owner().App().Native().TextExtent(Font, caption_);
  Width = extent.width;
  Height = extent.height;
  // Keeps the label centred on a fixed x: CentreX 100 and a width of 41 give Left 100 - 20 = 80.
  if (CentreX) Left = *CentreX - Width / 2;
}

void TLabel::Paint(Canvas& canvas) {
  if (!Transparent) canvas.FillRect(BoundsRect(), Color);
  canvas.DrawText(Point{Left, Top}, caption_, Font);
}

// ---- Menus ----

TMenuItem::TMenuItem(std::string name, std::string caption)
    : TComponent(std::move(name)), Caption(std::move(caption)) {}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
  item->parent_ = this;
  items_.push_back(std::move(item));
  return *items_.back();
}

void TMenuItem::setChecked(bool checked) {
  Checked = checked;
  if (!checked || !RadioItem || !parent_) return;
  for (auto& sibling : parent_->items_) {
    if (sibling.get() != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
      sibling->Checked = false;
  }
}

TMenuItem* TMenuItem::Find(std::string_view name) {
  if (Name() == name) return this;
  for (auto& item : items_) {
    if (TMenuItem* found = item->Find(name)) return found;
  }
  return nullptr;
}

TPopupMenu::TPopupMenu(std::string name) : TComponent(name), Items(name + ".Items", "") {}

void TPopupMenu::Popup(int x, int y) {
  TMenuItem* chosen = Application->Native().PopupMenu(Items, Point{x, y}, Alignment);
  // The menu is closed by now; a submenu or a greyed item runs nothing.
  if (!chosen || !chosen->Enabled || !chosen->Items().empty() || !chosen->OnClick) return;
  Application->Dispatch([chosen] { chosen->OnClick(chosen); });
}

// ---- TTimer ----

TTimer::TTimer(TApplication& app, std::string name) : TComponent(std::move(name)), app_(app) {
  app_.timers_.push_back(this);
}

TTimer::~TTimer() {
  Stop();
  std::erase(app_.timers_, this);
  app_.TimerChanged();
}

void TTimer::setInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::setOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TTimer::Stop() {
  due_.reset();
  if (reserved_) app_.backend_.ReleaseTimer();
  reserved_ = false;
}

void TTimer::Update() {
  Stop();
  if (interval_ != 0 && enabled_ && onTimer_) {
    if (!app_.backend_.ReserveTimer()) {
      app_.TimerChanged();
      throw EOutOfResources("Not enough timers available");
    }
    reserved_ = true;
    due_ = app_.backend_.Now() + Millis(interval_);
  }
  app_.TimerChanged();
}

// ---- TTrayIcon ----

TTrayIcon::TTrayIcon(TForm& owner, std::string name) : TComponent(std::move(name)), owner_(owner) {}

TTrayIcon::~TTrayIcon() {
  Remove();
}

void TTrayIcon::Loaded() {
  if (!Active || native_) return;
  native_ = owner_.App().Native().CreateTray(*this);
  if (!native_) return;  // no notification area: the program goes on without the icon
  native_->SetIcon(Icon);
  native_->SetTip(std::string_view(Tip).substr(0, 63));
  native_->SetVisible(true);
}

void TTrayIcon::Remove() {
  if (!native_) return;
  native_->SetVisible(false);
  native_.reset();
}

void TTrayIcon::NativeTrayMouse(TrayAction action) {
  TApplication& app = owner_.App();
  switch (action) {
    case TrayAction::RightPress:
      app.Dispatch([&] {
        if (OnShowMenu) OnShowMenu(this);
        const Point at = app.Native().CursorPos();
        if (PopupMenu && PopupMenu->AutoPopup) {
          app.BringToForeground(owner_);
          PopupMenu->Popup(at.x, at.y);
        }
      });
      break;
    case TrayAction::LeftPress:
      if (OnSimpelFunction) app.Dispatch([&] { OnSimpelFunction(this); });
      break;
    case TrayAction::LeftDoubleClick:
      if (OnDefaultFunction) app.Dispatch([&] { OnDefaultFunction(this); });
      break;
    case TrayAction::Other:
      break;
  }
}

// ---- TForm ----

TForm::TForm(TApplication& app, std::string name) : TComponent(std::move(name)), app_(app) {}

TForm::~TForm() {
  if (app_.focused_ == this) app_.focused_ = nullptr;
}

// Every definition property reaches the native window before any showing, so the first ShowNative
// centres by the final size. Until this runs, native_ is null and setVisible does nothing.
void TForm::Loaded(bool visible) {
  native_ = app_.backend_.CreateWindow(*this);
  native_->SetCaption(Caption);
  native_->SetClientSize(Size{ClientWidth, ClientHeight});
  native_->SetFrame(WindowFrame{BorderStyle == TBorderStyle::bsDialog, BorderIcons});
  native_->SetStayOnTop(formStyle_ == TFormStyle::fsStayOnTop);
  // The taskbar entry follows the application's WS_EX_TOOLWINDOW flag. SetWindowLongA reapplies it
  // to every loaded form when that flag changes.
  native_->SetSkipTaskbar(app_.ToolWindows());
  native_->SetTooltip(ShowHint ? Hint : std::string());
  if (visible) setVisible(true);
}

void TForm::setFormStyle(TFormStyle style) {
  formStyle_ = style;
  // Before Loaded only the field is stored; Loaded applies it to the new window.
  if (native_) native_->SetStayOnTop(style == TFormStyle::fsStayOnTop);
}

void TForm::setVisible(bool visible) {
  // A call with the current state changes nothing. So does any call before Loaded, which means a
  // Show made then is lost unless Loaded is passed true.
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
  // Only the first showing places the window. Later showings call Show without a position.
  if (shownBefore_) {
    native_->Show();
    return;
  }
  shownBefore_ = true;
  if (Position == TPosition::poScreenCenter) {
    const Size screen = app_.backend_.ScreenSize();
    const Size outer = native_->OuterSize();
    // The window is centred by its outer size, frame included, and never placed above or left of
    // the screen. A screen 1920 wide and a window 2000 wide give FloorDiv(-80, 2) = -40, which is
    // clamped to 0.
    Left = std::max(0, FloorDiv(screen.width - outer.width, 2));
    Top = std::max(0, FloorDiv(screen.height - outer.height, 2));
  }
  native_->ShowAt(Point{Left, Top});
}

void TForm::Repaint() {
  // Does nothing for a hidden form or before Loaded.
  if (native_ && visible_) native_->RepaintNow();
}

void TForm::Close() {
  // A modal form's close only sets the result that ShowModal's loop waits for. OnClose does not
  // run, and the Restore guard in ShowModal hides the form.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  // caHide is the default: without OnClose, a secondary form hides and the main form ends the
  // application. A handler that sets caNone cancels the close.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // Terminate only sets the flag; Run's loop ends when it next checks it.
  if (app_.MainForm == this)
    app_.Terminate();
  else
    Hide();
}

TModalResult TForm::ShowModal() {
  // Undoes the modal state on every way out of ShowModal, including an exception from the loop.
  // The form is hidden and no longer modal, and the earlier focus is put back without firing its
  // OnActivate.
  struct Restore {
    TForm& form;
    TForm* saved;
    ~Restore() {
      form.Hide();
      form.modal_ = false;
      form.app_.SetFocusedSilently(saved);
    }
  };
  // Cleared so that a result left from an earlier modal run does not end the loop at once.
  modalResult_ = mrNone;
  // Set before showing, so that a Close during the loop ends it instead of running OnClose.
  modal_ = true;
  Restore restore{*this, app_.focused_};
  // With the focus already on this form, the FocusEntered call made by Show sees no change, so
  // showing a modal form does not fire its OnActivate.
  app_.SetFocusedSilently(this);
  Show();
  app_.backend_.ProcessEventsUntil([this] { return modalResult_ != mrNone || app_.Terminated(); });
  // The loop also ends when the application terminates; that case reports mrCancel.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

TControl* TForm::ControlAt(Point p) const {
  const Rect client{0, 0, ClientWidth, ClientHeight};
  // A point outside the client area hits nothing, even where a control's frame reaches past it.
  if (!client.contains(p)) return nullptr;
  // Walks backwards, so the last-registered control, which is painted on top, is the one hit.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Visible() && (*it)->BoundsRect().contains(p)) return *it;
  }
  return nullptr;
}

void TForm::PaintTo(Canvas& canvas) {
  const Rect client{0, 0, ClientWidth, ClientHeight};
  canvas.SetClip(client);
  canvas.FillRect(client, Color);
  for (TControl* c : controls_) {
    if (!c->Visible()) continue;
    // Each control is clipped to the part of its frame inside the client area, and a control
    // wholly outside is skipped. The clip is reset to the whole client area afterwards.
    const Rect clip = c->BoundsRect().intersected(client);
    if (clip.empty()) continue;
    canvas.SetClip(clip);
    c->Paint(canvas);
  }
  canvas.SetClip(client);
}

void TForm::NativeMouseDown(TMouseButton button, Point client) {
  if (button != TMouseButton::mbLeft) return;
  TControl* c = ControlAt(client);
  // A press on no control records the form itself, so a click on bare background can reach the
  // form's OnClick.
  pressed_ = c ? static_cast<TObject*>(c) : static_cast<TObject*>(this);
  leftDown_ = true;
}

void TForm::NativeMouseUp(TMouseButton button, Point client) {
  if (button == TMouseButton::mbLeft) {
    // A release whose press this form never saw is ignored.
    if (!leftDown_) return;
    leftDown_ = false;
    TControl* c = ControlAt(client);
    const bool inClient = Rect{0, 0, ClientWidth, ClientHeight}.contains(client);
    // A release outside the client area gives no target, so moving off the window before releasing
    // cancels the click.
    TObject* target = c ? static_cast<TObject*>(c) : (inClient ? this : nullptr);
    if (!target || target != pressed_) return;  // a click starts and ends on the same thing
    // A control without OnClick takes the click: it does not fall through to the form.
    if (c && c->OnClick)
      app_.Dispatch([c] { c->OnClick(c); });
    else if (!c && OnClick)
      app_.Dispatch([this] { OnClick(this); });
    return;
  }
  // The popup menu opens on the right button's release, only inside the client area, at the
  // release point turned into screen coordinates.
  if (button == TMouseButton::mbRight && PopupMenu && PopupMenu->AutoPopup &&
      Rect{0, 0, ClientWidth, ClientHeight}.contains(client)) {
    const Point at = native_->ClientToScreen(client);
    app_.Dispatch([this, at] { PopupMenu->Popup(at.x, at.y); });
  }
}

void TForm::NativeDoubleClick(TMouseButton button, Point client) {
  if (button != TMouseButton::mbLeft) return;
  TControl* c = ControlAt(client);
  // Double clicks go only to controls; the form itself receives none.
  if (c && c->OnDblClick) app_.Dispatch([c] { c->OnDblClick(c); });
}

void TForm::NativeContextKey(TShiftState shift) {
  // The context key opens the menu only when no modifier is held, at the client area's top-left
  // corner in screen coordinates.
  if (!shift.none() || !PopupMenu || !PopupMenu->AutoPopup) return;
  const Point at = native_->ClientToScreen(Point{0, 0});
  app_.Dispatch([this, at] { PopupMenu->Popup(at.x, at.y); });
}

void TForm::NativeCloseRequest() {
  // Going through Dispatch turns an exception from OnClose into a message instead of letting it
  // leave the backend's callback.
  app_.Dispatch([this] { Close(); });
}

void TForm::NativeFocusIn() {
  // The desktop reports focus changes late: one that arrives after the form was hidden is not the
  // keyboard focus entering it (a hidden window cannot have the focus).
  if (visible_) app_.FocusEntered(*this);
}

// ---- TApplication ----

TApplication::TApplication(Backend& backend)
    : backend_(backend), handle_(reinterpret_cast<HWND>(this)) {
  // The application's own address serves as its HWND. GetWindowLongA and SetWindowLongA cast it
  // back to reach exStyle_.
  Application = this;
  backend_.SetAppSink(this);
}

TApplication::~TApplication() {
  // The forms are destroyed first, while the sink still points at this application.
  forms_.clear();
  backend_.SetAppSink(nullptr);
  if (Application == this) Application = nullptr;
}

void TApplication::Run() {
  // Returns once terminated_ is set, whether by a handler, a main form's close or the end of the
  // session.
  backend_.ProcessEventsUntil([this] { return terminated_; });
}

void TApplication::Terminate() {
  terminated_ = true;
}

void TApplication::FocusEntered(TForm& form) {
  // OnActivate fires only when the focus moves to a different form; a repeated report for the same
  // form is ignored.
  if (focused_ == &form) return;
  focused_ = &form;
  if (form.OnActivate) Dispatch([&form] { form.OnActivate(&form); });
}

void TApplication::BringToForeground(TForm& form) {
  if (form.Visible() && form.Native()) form.Native()->Raise();
  // A hidden form takes the focus too: the rule runs, whatever the desktop makes of it.
  FocusEntered(form);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  // A std::exception becomes a message titled with Title, and the event loop goes on. Other thrown
  // types pass through.
  try {
    handler();
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

void TApplication::HandleException(const std::exception& e) {
  backend_.ShowMessage(Title, e.what());
}

bool TApplication::ToolWindows() const {
  return (exStyle_ & WS_EX_TOOLWINDOW) != 0;
}

void TApplication::NativeWakeup() {
  // Each due timer ticks once however many periods passed, and keeps its phase. Timers that fall
  // due again meanwhile wait for the next wake-up, behind the input that queued up.
  const Millis now = backend_.Now();
  // Due timers are collected first and then run in order of due time, because a handler can stop
  // or restart timers while the list is walked.
  std::vector<TTimer*> due;
  for (TTimer* t : timers_) {
    if (t->due_ && *t->due_ <= now) due.push_back(t);
  }
  std::sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) { return *a->due_ < *b->due_; });
  for (TTimer* t : due) {
    if (!t->due_ || *t->due_ > now) continue;  // stopped or restarted by an earlier tick
    const Millis period(t->interval_);
    // Advances to the first whole period after now. Due 1000, interval 300 and now 1950 give 950 /
    // 300 = 3, plus 1 is 4, so the new due time is 1000 + 1200 = 2200. The same timer therefore
    // cannot fire twice in one wake-up.
    t->due_ = *t->due_ + period * ((now - *t->due_) / period + 1);
    TimerChanged();
    // The handler is copied, so the call runs on its own copy even if the handler assigns a new
    // OnTimer.
    TNotifyEvent handler = t->onTimer_;
    Dispatch([&] { handler(t); });
  }
  TimerChanged();
}

void TApplication::NativeSessionEnd() {
  // Records that the session ended, as distinct from an ordinary Terminate.
  sessionEnded_ = true;
  Terminate();
}

void TApplication::TimerChanged() {
  std::optional<Millis> next;
  for (TTimer* t : timers_) {
    // The backend wakes at the earliest due time. With no running timer, next stays nullopt and
    // clears the wake-up.
    if (t->due_ && (!next || *t->due_ < *next)) next = t->due_;
  }
  backend_.SetWakeup(next);
}

LONG GetWindowLongA(HWND hwnd, int index) {
  auto* app = reinterpret_cast<TApplication*>(hwnd);
  // Only GWL_EXSTYLE is kept; any other index, or a null handle, reads 0.
  if (!app || index != GWL_EXSTYLE) return 0;
  return app->exStyle_;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  auto* app = reinterpret_cast<TApplication*>(hwnd);
  if (!app || index != GWL_EXSTYLE) return 0;
  const LONG previous = app->exStyle_;
  app->exStyle_ = value;
  // A new extended style is applied to every loaded form's taskbar entry at once, and the previous
  // value is returned.
  for (auto& form : app->forms_) {
    if (form->Native()) form->Native()->SetSkipTaskbar(app->ToolWindows());
  }
  return previous;
}

}  // namespace forms
