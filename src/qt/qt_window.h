// One form's real top-level window: paints the form's canvas, reports input back to it, and
// keeps the X11 hints (skip taskbar and pager, keep above, no caption buttons) across every map.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "forms/backend.h"
#include "qt/x11_hints.h"
#include "qt/x11_selection.h"

namespace blrqt {

class QtBackend;

// The Qt side; lives as long as the NativeWindow unless an event of its own is being handled
// when the form goes away (then it is deleted once that handler returned).
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(forms::WindowSink& sink);
  void Detach() { sink_ = nullptr; }
  bool InEvent() const { return depth_ > 0; }
  // While the window is being mapped its activation is not passed on: the form itself reports
  // the focus it takes by being shown, and a handler run from inside the map could paint a window
  // that is not on the screen yet.
  void HoldActivation(bool hold) { holdActivation_ = hold; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  forms::WindowSink* sink_;
  int depth_ = 0;
  bool holdActivation_ = false;
};

class QtWindow final : public forms::NativeWindow {
 public:
  QtWindow(QtBackend& backend, forms::WindowSink& sink);
  ~QtWindow() override;

  void SetCaption(std::string_view caption) override;
  void SetClientSize(forms::Size size) override;
  void SetFrame(forms::WindowFrame frame) override;
  void SetStayOnTop(bool onTop) override;
  void SetSkipTaskbar(bool skip) override;
  void SetTooltip(std::string_view text) override;
  void Realize() override;
  forms::Size OuterSize() override;
  void ShowAt(forms::Point outerTopLeft) override;
  void Show() override;
  void Hide() override;
  void Raise() override;
  void RepaintNow() override;
  forms::Point ClientToScreen(forms::Point client) override;

  QWidget* widget() const { return widget_; }

 private:
  // Creates the X window (once) and writes the hints that hold while it is unmapped.
  x11::WindowId Prepare();
  std::optional<x11::Extents> Extents(bool ask);
  x11::Extents LogicalExtents();
  // With keepCentre the window manager is asked to keep the client's centre where it is as it
  // adds its frame, for one whose frame is not known yet.
  void MapAt(QPoint client, bool keepCentre = false);
  void WaitUntilExposed();
  // A window shown while one window manager left and the next came can have had its map request
  // swallowed; it asks again.
  void MapAgainIfLost();

  QtBackend& backend_;
  FormWidget* widget_;
  forms::WindowFrame frame_;
  bool onTop_ = false;
  bool skipTaskbar_ = false;
  bool everMapped_ = false;
  bool askedExtents_ = false;
  bool extentsRequested_ = false;  // of the window manager, when the window was made
  std::optional<x11::Extents> extents_;
  std::optional<QPoint> lastClientPos_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<x11::SelectionWatch> managerWatch_;
};

}  // namespace blrqt
