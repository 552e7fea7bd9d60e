// The components the program is built from, under the names its window definitions use:
// TApplication, TForm, TImage, TLabel, TTimer, TPopupMenu / TMenuItem and the tray icon.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/backend.h"
#include "forms/bitmap.h"
#include "forms/types.h"

namespace forms {

class TApplication;
class TForm;
class TPopupMenu;

// An error raised inside an event handler; the application reports it in a message box
// captioned with its title, and the rest of the handler is skipped.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

class TComponent : public TObject {
 public:
  explicit TComponent(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// A control placed on a form: pictures and labels. Painted in creation order.
class TControl : public TComponent {
 public:
  TControl(TForm& owner, std::string name);
  int Left = 0, Top = 0, Width = 0, Height = 0;
  Rect BoundsRect() const { return Rect{Left, Top, Width, Height}; }
  bool Visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TForm& Owner() const { return owner_; }
  virtual void Paint(Canvas& canvas) = 0;

 private:
  TForm& owner_;
  bool visible_ = true;
};

class TImage : public TControl {
 public:
  using TControl::TControl;
  Bitmap Picture;
  bool Center = false;
  bool Stretch = false, AutoSize = false, Transparent = false;
  // Where the bitmap's top-left lands, in client coordinates.
  Point BitmapOrigin() const;
  void Paint(Canvas& canvas) override;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string text);
  TFont Font;
  forms::Color Color = clInfoBk;
  bool Transparent = false;
  TAlignment Alignment = TAlignment::taLeftJustify;
  // The box fits its text; kept when false.
  bool AutoSize = true;
  // Moves the box so that its middle stays at this x when the text's width changes.
  std::optional<int> CentreX;
  void Paint(Canvas& canvas) override;

 private:
  std::string caption_;
};

class TMenuItem : public TComponent {
 public:
  TMenuItem(std::string name, std::string caption);
  std::string Caption;  // "-" makes a separator
  bool Checked = false;
  bool Enabled = true;
  bool RadioItem = false;
  int GroupIndex = 0;
  TNotifyEvent OnClick;
  TMenuItem* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }
  TMenuItem& Add(std::unique_ptr<TMenuItem> item);
  bool IsSeparator() const { return Caption == "-"; }
  // Sets the mark; a radio item being checked clears its radio siblings of the same group.
  void setChecked(bool checked);
  // The item of this name at any depth below (or this one), nullptr if none.
  TMenuItem* Find(std::string_view name);

 private:
  TMenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(std::string name);
  TMenuItem Items;
  TPopupAlignment Alignment = TPopupAlignment::paLeft;
  bool AutoPopup = true;
  // Opens the menu at a screen point, waits for it to close, then runs the chosen item.
  void Popup(int x, int y);
  TMenuItem* Find(std::string_view name) { return Items.Find(name); }
};

// Fires OnTimer every Interval milliseconds. Interval 0 stops it; a new value restarts the count
// from the assignment; the value it already has changes nothing. A tick that fell due while the
// thread was busy comes once, afterwards, and the ticks keep their phase.
class TTimer : public TComponent {
 public:
  TTimer(TApplication& app, std::string name);
  ~TTimer() override;
  std::uint32_t Interval() const { return interval_; }
  void setInterval(std::uint32_t ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void setOnTimer(TNotifyEvent handler);
  bool Running() const { return due_.has_value(); }
  std::optional<Millis> Due() const { return due_; }

 private:
  friend class TApplication;
  void Update();
  void Stop();
  TApplication& app_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent onTimer_;
  std::optional<Millis> due_;
  bool reserved_ = false;
};

// The notification-area icon: shows Icon with Tip and opens PopupMenu on a right-button press,
// after making its form the foreground window.
class TTrayIcon : public TComponent, private TraySink {
 public:
  TTrayIcon(TForm& owner, std::string name);
  ~TTrayIcon() override;
  bool Active = true;
  std::span<const std::byte> Icon;  // an .ico file
  std::string Tip;                  // at most 63 characters are kept
  TPopupMenu* PopupMenu = nullptr;
  TNotifyEvent OnShowMenu, OnSimpelFunction, OnDefaultFunction;
  // Puts the icon in the notification area (when Active); called once the definition is loaded.
  void Loaded();
  // Takes the icon out; also done by the destructor.
  void Remove();
  bool Placed() const { return native_ != nullptr; }

 private:
  void NativeTrayMouse(TrayAction action) override;
  TForm& owner_;
  std::unique_ptr<NativeTray> native_;
};

class TForm : public TComponent, private WindowSink {
 public:
  TForm(TApplication& app, std::string name);
  ~TForm() override;

  // Properties of the window definition.
  std::string Caption;
  int ClientWidth = 0, ClientHeight = 0;
  forms::Color Color = clBlack;
  TBorderStyle BorderStyle = TBorderStyle::bsSingle;
  bool BorderIcons = false;  // the empty set, or every caption button
  TPosition Position = TPosition::poDesigned;
  int Left = 0, Top = 0;
  std::string Hint;
  bool ShowHint = false;
  TPopupMenu* PopupMenu = nullptr;
  TFont Font;
  TNotifyEvent OnActivate;
  TNotifyEvent OnClick;
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;

  TFormStyle FormStyle() const { return formStyle_; }
  void setFormStyle(TFormStyle style);
  bool Visible() const { return visible_; }
  void setVisible(bool visible);
  void Show() { setVisible(true); }
  void Hide() { setVisible(false); }
  // Invalidates the client area and paints it before returning.
  void Repaint();
  // Runs the close handler; a main form's close then ends the application, a modal form's close
  // ends its modal loop with mrCancel.
  void Close();
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void setModalResult(TModalResult r) { modalResult_ = r; }
  bool Modal() const { return modal_; }

  // Applies the definition to the native window and, if Visible was set, shows the form. Called
  // at the end of a form's constructor.
  void Loaded(bool visible);

  const std::vector<TControl*>& Controls() const { return controls_; }
  // The later visible control whose frame holds the point within the client area.
  TControl* ControlAt(Point client) const;
  // Paints background and visible controls in child order, each clipped to its frame and the
  // client area.
  void PaintTo(Canvas& canvas);
  TApplication& App() const { return app_; }
  NativeWindow* Native() const { return native_.get(); }

 private:
  friend class TControl;
  void NativePaint(Canvas& canvas) override { PaintTo(canvas); }
  void NativeMouseDown(TMouseButton button, Point client) override;
  void NativeMouseUp(TMouseButton button, Point client) override;
  void NativeDoubleClick(TMouseButton button, Point client) override;
  void NativeContextKey(TShiftState shift) override;
  void NativeCloseRequest() override;
  void NativeFocusIn() override;
  void ShowNative();

  TApplication& app_;
  std::unique_ptr<NativeWindow> native_;
  std::vector<TControl*> controls_;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  bool visible_ = false;
  bool shownBefore_ = false;
  bool modal_ = false;
  TModalResult modalResult_ = mrNone;
  TObject* pressed_ = nullptr;  // where the left button went down, for clicks
  bool leftDown_ = false;
};

// Stand-ins for the extended window style calls on the application window.
using HWND = struct ApplicationWindow*;
using LONG = std::int32_t;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr LONG WS_EX_TOOLWINDOW = 0x80;
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);

class TApplication : private AppSink {
 public:
  explicit TApplication(Backend& backend);
  ~TApplication() override;
  void Initialize() {}
  // Makes the form; the first one made becomes the main form, whose closing ends the program.
  template <class T>
  void CreateForm(T*& reference) {
    forms_.push_back(std::make_unique<T>(*this));
    reference = static_cast<T*>(forms_.back().get());
    if (!MainForm) MainForm = reference;
  }
  // Runs the event loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  bool SessionEnded() const { return sessionEnded_; }

  std::string Title;
  TForm* MainForm = nullptr;
  HWND Handle() const { return handle_; }
  Backend& Native() const { return backend_; }

  // The activation rule: the focused form changes only when the keyboard focus enters a form that
  // is not the focused one (the new one then gets its activation event), or by modal showing.
  TForm* FocusedForm() const { return focused_; }
  void FocusEntered(TForm& form);
  // Makes the form the foreground window (the tray icon does this before its menu opens).
  void BringToForeground(TForm& form);

  // Runs an event handler as the platform does: an Exception raised in it is reported in a message
  // box captioned with the title, and goes no further.
  void Dispatch(const std::function<void()>& handler);
  void HandleException(const std::exception& e);

  // Whether windows get the tool-window style (set through SetWindowLongA).
  bool ToolWindows() const;

 private:
  friend class TTimer;
  friend class TForm;
  friend LONG GetWindowLongA(HWND, int);
  friend LONG SetWindowLongA(HWND, int, LONG);
  void NativeWakeup() override;
  void NativeSessionEnd() override;
  void TimerChanged();
  void SetFocusedSilently(TForm* form) { focused_ = form; }

  Backend& backend_;
  HWND handle_;
  LONG exStyle_ = 0;
  bool terminated_ = false;
  bool sessionEnded_ = false;
  TForm* focused_ = nullptr;
  std::vector<TTimer*> timers_;
  std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;

// The platform's pseudo-random generator: one generator, seeded with Randomize.
void Randomize(std::uint32_t seed);
// Uniform over 0 .. range - 1.
int Random(int range);
// Tests replace the draws; an empty function restores the generator.
void SetRandomSource(std::function<int(int range)> source);
// The generator's own draw, whatever source is set (a test's source falls back on it).
int GeneratorDraw(int range);

}  // namespace forms
