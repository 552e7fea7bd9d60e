// TForm: a top-level window of the program, with its controls, its popup menu, activation,
// closing and modal showing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/backend.h"
#include "forms/canvas.h"
#include "forms/component.h"
#include "forms/types.h"

namespace forms {

class TApplication;
class TControl;
class TPopupMenu;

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
  // The window manager took the shown form off the screen by its own means. The form is hidden
  // (Visible false) when it runs; without a handler it is shown again at once, since a window the
  // program does not know to be hidden could be lost for good.
  TNotifyEvent OnMinimize;
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;

  TFormStyle FormStyle() const { return formStyle_; }
  void setFormStyle(TFormStyle style);
  bool Visible() const { return visible_; }
  // Whether the form has been shown at least once.
  bool ShownBefore() const { return shownBefore_; }
  void setVisible(bool visible);
  void Show() { setVisible(true); }
  void Hide() { setVisible(false); }
  // Invalidates the client area and paints it before returning.
  void Repaint();
  // Runs the close handler; a main form's close then ends the application, a modal form's close
  // ends its modal loop with mrCancel.
  void Close();
  // Shows the form and runs events until ModalResult is set (or the application ends, which
  // gives mrCancel); hides it again and returns the result.
  TModalResult ShowModal();
  TModalResult ModalResult = mrNone;
  bool Modal() const { return modal_; }

  // Applies the definition to the native window, loads the form's components and, if Visible was
  // set, shows the form. Called at the end of a form's constructor.
  void Loaded(bool visible);

  const std::vector<TControl*>& Controls() const { return controls_; }
  // The later visible control whose frame holds the point within the client area.
  TControl* ControlAt(Point client) const;
  // Paints background and visible controls in child order, each clipped to its frame and the
  // client area.
  void PaintTo(Canvas& canvas);
  TApplication& App() const { return app_; }
  NativeWindow* Native() const { return native_.get(); }

 protected:
  // Components that act once the definition is applied (a tray icon places itself), loaded
  // between the native window's making and the form's first showing.
  virtual void LoadComponents() {}

 private:
  friend class TControl;
  void NativePaint(Canvas& canvas) override { PaintTo(canvas); }
  void NativeMouseDown(TMouseButton button, Point client) override;
  void NativeMouseUp(TMouseButton button, Point client) override;
  void NativeDoubleClick(TMouseButton button, Point client) override;
  void NativeContextKey(TShiftState shift) override;
  void NativeCloseRequest() override;
  void NativeFocusIn() override;
  void NativeMinimized() override;
  void ShowNative();

  TApplication& app_;
  std::unique_ptr<NativeWindow> native_;
  std::vector<TControl*> controls_;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  bool visible_ = false;
  bool shownBefore_ = false;
  bool modal_ = false;
  TObject* pressed_ = nullptr;  // where the left button went down, for clicks
  bool leftDown_ = false;
};

}  // namespace forms
