// The Qt backend on Qt's offscreen platform (no display needed): the canvas draws pixel for pixel,
// menus are built as the items say, the clock's wake-up is never early, a signal ends the
// session, and windows report their input to the form and keep their place.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "forms/forms.h"
#include "qt/app_icon.h"
#include "qt/qt_backend.h"
#include "qt/qt_canvas.h"
#include "qt/qt_menu.h"
#include "qt/qt_tray.h"
#include "qt/qt_window.h"
#include "resources/resources.h"

using namespace forms;

namespace {

// The offscreen platform cannot raise a window and says so at every show; nothing here needs it.
QtMessageHandler g_nextHandler = nullptr;
// This drops exactly one message text and passes every other message to the handler that was
// installed before, when there was one.
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message == QLatin1String("This plugin does not support raise()")) return;
  if (g_nextHandler) g_nextHandler(type, context, message);
}

QApplication& App() {
  // A function-local static, so it is built once for the whole test binary and never deleted. The
  // platform variable is set before QApplication is constructed, because the platform is chosen at
  // construction.
  static QApplication* app = [] {
    g_nextHandler = qInstallMessageHandler(DropRaiseWarning);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    blrqt::PrepareEnvironment();
    // These are static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "qt_backend_test";
    static char* argv[] = {name, nullptr};
    return new blrqt::QtApplication(argc, argv);
  }();
  return *app;
}

// A base-class constructor runs before the derived fixture's members are built, so backends
// declared in MenuTest, LoopTest or WindowTest find the application already there.
struct QtTest : ::testing::Test {
  // Before any member of a derived fixture: backends need the application.
  QtTest() { App(); }
};

// A black RGB32 image. The tests treat black as "not drawn", so any drawing must be non-black to
// be seen.
QImage Blank(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

Color At(const QImage& image, int x, int y) {
  // This masks off the alpha byte so that the value compares with a Color, which is 0xRRGGBB here:
  // case 0x123456 below maps to QColor(0x12, 0x34, 0x56).
  return image.pixel(x, y) & 0xFFFFFFu;
}

// ---- Canvas ----

TEST_F(QtTest, BitmapsLandPixelForPixelAtTheirPoint) {
  const Bitmap small{3, 2, 24, {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x7F7F7F}};
  const Bitmap picture = LoadBitmapResource("ImageRumbold");
  ASSERT_FALSE(picture.empty());
  for (const Bitmap* bitmap : {&small, &picture}) {
    const Point at{5, 4};
    // The image is 10 pixels wider and 8 taller than the bitmap. Drawing at (5, 4) leaves a black
    // border of 5 on the left and right and 4 on the top and bottom, so pixels drawn out of place
    // are caught.
    QImage image = Blank(bitmap->width + 10, bitmap->height + 8);
    {
      QPainter painter(&image);
      blrqt::QtCanvas canvas(painter);
      canvas.DrawBitmap(at, *bitmap);
    }
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const bool inside =
            x >= at.x && x < at.x + bitmap->width && y >= at.y && y < at.y + bitmap->height;
        // Inside the placed bitmap every pixel must equal the source pixel. Everywhere else the
        // image must stay black.
        const Color want = inside ? bitmap->at(x - at.x, y - at.y) : clBlack;
        ASSERT_EQ(At(image, x, y), want) << "at " << x << "," << y << " of " << bitmap->width;
      }
    }
  }
}

TEST_F(QtTest, ClipLimitsEveryLaterDrawing) {
  QImage image = Blank(20, 20);
  {
    QPainter painter(&image);
    blrqt::QtCanvas canvas(painter);
    canvas.SetClip(Rect{4, 5, 6, 3});
    canvas.FillRect(Rect{0, 0, 20, 20}, clWhite);
    // The green bitmap is drawn last, so it covers the clipped white fill. Outside the clip,
    // neither the fill nor the bitmap may touch the image.
    canvas.DrawBitmap(Point{0, 0}, Bitmap{20, 20, 24, std::vector<Color>(400, 0x00FF00)});
  }
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inClip = x >= 4 && x < 10 && y >= 5 && y < 8;
      ASSERT_EQ(At(image, x, y), inClip ? 0x00FF00u : clBlack) << x << "," << y;
    }
  }
}

TEST_F(QtTest, SystemColoursResolveToTheDesktopPalette) {
  struct Case {
    Color color;
    QColor want;
  } cases[] = {
      {clInfoBk, QToolTip::palette().color(QPalette::ToolTipBase)},
      {clWindowText, QPalette().color(QPalette::WindowText)},
      {0x123456, QColor(0x12, 0x34, 0x56)},
      {clBlack, QColor(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // Both the conversion and an actual fill are checked. System colours must come from the
    // desktop palette, and plain RGB values must pass through unchanged.
    EXPECT_EQ(blrqt::ToQColor(c.color).rgb(), c.want.rgb()) << std::hex << c.color;
    QImage image = Blank(4, 4);
    {
      QPainter painter(&image);
      blrqt::QtCanvas(painter).FillRect(Rect{0, 0, 4, 4}, c.color);
    }
    // image.pixel and QColor::rgb() both carry an opaque alpha byte, so the two compare without
    // masking.
    EXPECT_EQ(image.pixel(2, 2), c.want.rgb()) << std::hex << c.color;
  }
}

TEST_F(QtTest, TextInkStaysInsideTheBoxThatTextExtentGives) {
  blrqt::QtBackend backend;
  const TFont font{"DejaVu Sans", 16, true, 0xFFFFFF};
  const std::string text = "Blatherby Qy";
  const Size extent = backend.TextExtent(font, text);
  ASSERT_GT(extent.width, 0);
  // The extent must be taller than the 16-point size, so that there is room for the descender of
  // "y" and "Q".
  ASSERT_GT(extent.height, 16);
  const Point at{7, 9};
  QImage image = Blank(extent.width + 20, extent.height + 20);
  {
    QPainter painter(&image);
    blrqt::QtCanvas(painter).DrawText(at, text, font);
  }
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (At(image, x, y) == clBlack) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "nothing drawn";
  // The point is the box's top-left, not the baseline: ink starts just below and right of it.
  EXPECT_GE(left, at.x);
  EXPECT_GE(top, at.y);
  // A left bearing of up to 3 pixels and a top gap of up to a third of the height are allowed. Any
  // more would mean the text was placed by its baseline.
  EXPECT_LE(left - at.x, 3);
  EXPECT_LE(top - at.y, extent.height / 3);
  // The ink must end inside the box that TextExtent reported.
  EXPECT_LT(right, at.x + extent.width + 1);
  EXPECT_LT(bottom, at.y + extent.height);
}

// ---- Tray icon ----

TEST_F(QtTest, IconComesFromEveryImageOfTheIcoFile) {
  const auto ico = res::Find("ICON", "MAINICON");
  ASSERT_TRUE(ico.has_value());
  const QIcon icon = blrqt::IconFromIco(ico->bytes);
  ASSERT_FALSE(icon.isNull());
  // The 32x32 image must be among the sizes the icon offers.
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));

  // Broken files give no icon, and end.
  const std::vector<std::byte> truncated(ico->bytes.begin(), ico->bytes.begin() + 30);
  // 64 bytes that match no icon header, plus a cut-off file and an empty span: all three must give
  // a null icon.
  const std::vector<std::byte> garbage(64, std::byte{0x5A});
  EXPECT_TRUE(blrqt::IconFromIco(truncated).isNull());
  EXPECT_TRUE(blrqt::IconFromIco(garbage).isNull());
  EXPECT_TRUE(blrqt::IconFromIco({}).isNull());
}

// ---- Menus ----

struct MenuTest : QtTest {
  // The menu tree under test. Add returns the new child so that it can be configured in place.
  TMenuItem root{"Root", ""};
  TMenuItem& Add(TMenuItem& parent, std::string name, std::string caption) {
    return parent.Add(std::make_unique<TMenuItem>(std::move(name), std::move(caption)));
  }
};

TEST_F(MenuTest, ActionsFollowTheItems) {
  Add(root, "Amp", "Fish & Chips");
  Add(root, "Sep", "-");
  TMenuItem& on = Add(root, "On", "Always On Top");
  on.setChecked(true);
  Add(root, "Off", "Restore").Enabled = false;
  TMenuItem& timer = Add(root, "Timer", "Set Timer");
  for (const char* name : {"Two", "Five", "TimerOff"}) {
    TMenuItem& r = Add(timer, name, name);
    r.RadioItem = true;
    r.GroupIndex = 1;
  }
  timer.Find("Five")->setChecked(true);
  TMenuItem& locked = Add(root, "Locked", "Locked");
  locked.Enabled = false;
  Add(locked, "Inner", "Inner");

  QMenu menu;
  const auto leaves = blrqt::FillMenu(menu, root);
  const QList<QAction*> actions = menu.actions();
  // There are six top-level actions: Amp, the separator, On, Off, Timer and Locked.
  ASSERT_EQ(actions.size(), 6);

  // Qt reads a single "&" as a mnemonic marker, so a literal ampersand in the caption has to
  // appear doubled.
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Fish && Chips"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_TRUE(actions[2]->isCheckable() && actions[2]->isChecked());
  EXPECT_FALSE(actions[3]->isEnabled());
  // An unchecked plain item gets no check box at all.
  EXPECT_FALSE(actions[3]->isCheckable());

  QMenu* sub = actions[4]->menu();
  ASSERT_NE(sub, nullptr);
  const QList<QAction*> radios = sub->actions();
  ASSERT_EQ(radios.size(), 3);
  for (QAction* a : radios) {
    ASSERT_NE(a->actionGroup(), nullptr);
    EXPECT_TRUE(a->actionGroup()->isExclusive());
    EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("Five"));
    // Only the checked radio is checkable, so unchecked radios show no mark. All three still share
    // one exclusive group.
    EXPECT_EQ(a->isCheckable(), a->isChecked()) << "unchecked items carry no mark";
  }
  ASSERT_NE(actions[5]->menu(), nullptr);
  // A disabled item that has children becomes a disabled submenu.
  EXPECT_FALSE(actions[5]->menu()->isEnabled());

  // Leaves only: what exec returns maps back to its item; separators and submenus do not.
  EXPECT_EQ(leaves.size(), 7u);
  EXPECT_EQ(leaves.at(actions[0]), root.Find("Amp"));
  EXPECT_EQ(leaves.at(radios[2]), root.Find("TimerOff"));
  EXPECT_EQ(leaves.count(actions[1]), 0u);
  EXPECT_EQ(leaves.count(actions[4]), 0u);
}

// A focus-out reaches the application late, while the menu is open: that of a window hidden just
// before (Minimize, then a quick press on the tray icon), or of one that gave the focus up as a
// hidden form took it. The menu stays; once it closes, a window that lost the focus meanwhile is no
// longer active, so the desktop's next focus-in on it is seen.
TEST_F(MenuTest, AnOpenMenuOutlivesTheApplicationLosingTheFocus) {
  Add(root, "Amp", "Amp");
  blrqt::QtBackend backend;
  // The loop runs once for each cause of the late focus-out: the window hidden, and the activation
  // moved to another window.
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "the focused window hidden" : "the focus gone elsewhere");
    QWidget window;
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
    QWindow elsewhere;  // not a widget: another program's window, as far as widgets can tell
    bool openAfter = false;
    QTimer::singleShot(0, [&] {
      if (hide) {
        window.hide();
      } else {
        elsewhere.show();
        elsewhere.requestActivate();
      }
      QCoreApplication::processEvents();
      QWidget* popup = QApplication::activePopupWidget();
      openAfter = popup && popup->isVisible();
      if (popup) popup->close();
    });
    EXPECT_EQ(backend.PopupMenu(root, {100, 100}, TPopupAlignment::paLeft), nullptr);
    EXPECT_TRUE(openAfter);
    // After the menu closes, no widget window is active any more.
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
  }
}

TEST(MenuOrigin, AlignmentPlacesTheCornerAtThePoint) {
  struct Case {
    TPopupAlignment alignment;
    QPoint want;
  } cases[] = {
      {TPopupAlignment::paLeft, {500, 400}},
      {TPopupAlignment::paRight, {340, 400}},
      {TPopupAlignment::paCenter, {420, 400}},
  };
  for (const Case& c : cases) {
    // The menu is 160 wide. paLeft puts its left edge at x=500, paRight starts it at 500-160=340,
    // and paCenter at 500-80=420. The y value stays at 400 in every case.
    EXPECT_EQ(blrqt::MenuOrigin(QPoint(500, 400), 160, c.alignment), c.want);
  }
}

// ---- Clock, loop and session end ----

struct Sink : AppSink {
  blrqt::QtBackend* backend = nullptr;
  std::vector<Millis> wakeups;
  int sessionEnds = 0;
  // Each wake-up is stamped with the backend's own clock, so tests can compare it with the time it
  // was due.
  void NativeWakeup() override { wakeups.push_back(backend->Now()); }
  void NativeSessionEnd() override { ++sessionEnds; }
};

struct LoopTest : QtTest {
  blrqt::QtBackend backend;
  Sink sink;
  void SetUp() override {
    sink.backend = &backend;
    backend.SetAppSink(&sink);
  }
  void TearDown() override { backend.SetAppSink(nullptr); }
  // Runs the loop for a while whatever happens.
  void RunFor(int ms) {
    bool over = false;
    QTimer::singleShot(ms, [&] { over = true; });
    backend.ProcessEventsUntil([&] { return over; });
  }
};

TEST_F(LoopTest, WakeupComesOnceAndNeverEarly) {
  for (int delay : {0, 1, 15, 40}) {
    sink.wakeups.clear();
    // The delays run from 0 to 40 ms. The first wake-up must not come before `due`. Then 30 ms
    // more of looping must bring no second one.
    const Millis due = backend.Now() + Millis(delay);
    backend.SetWakeup(due);
    backend.ProcessEventsUntil([&] { return !sink.wakeups.empty(); });
    EXPECT_GE(sink.wakeups.front(), due) << delay;
    RunFor(30);
    EXPECT_EQ(sink.wakeups.size(), 1u) << delay;
  }
}

TEST_F(LoopTest, AWakeupInThePastComesAtOnce) {
  backend.SetWakeup(backend.Now() - Millis(5000));
  const Millis start = backend.Now();
  backend.ProcessEventsUntil([&] { return !sink.wakeups.empty(); });
  // A deadline 5 s in the past must fire within well under a second, and not after some wait.
  EXPECT_LT((backend.Now() - start).count(), 1000);
}

TEST_F(LoopTest, NewWakeupReplacesTheOldAndNulloptCancels) {
  backend.SetWakeup(backend.Now() + Millis(20));
  // Nullopt cancels the 20 ms wake-up, so nothing arrives during the 60 ms run.
  backend.SetWakeup(std::nullopt);
  RunFor(60);
  EXPECT_TRUE(sink.wakeups.empty());

  const Millis later = backend.Now() + Millis(40);
  backend.SetWakeup(backend.Now() + Millis(10));
  // The 40 ms deadline replaces the 10 ms one: exactly one wake-up arrives, at or after `later`.
  backend.SetWakeup(later);
  RunFor(80);
  ASSERT_EQ(sink.wakeups.size(), 1u);
  EXPECT_GE(sink.wakeups[0], later);
}

TEST_F(LoopTest, LoopsNestAndEachChecksItsOwnCondition) {
  bool inner = false, outer = false;
  std::vector<std::string> order;
  QTimer::singleShot(5, [&] {
    order.push_back("outer handler");
    QTimer::singleShot(5, [&] { inner = true; });
    // The inner loop returns as soon as `inner` is true, while `outer` is still false. The outer
    // loop then keeps running until its own condition holds.
    backend.ProcessEventsUntil([&] { return inner; });
    order.push_back("inner done");
    QTimer::singleShot(5, [&] { outer = true; });
  });
  backend.ProcessEventsUntil([&] { return outer; });
  EXPECT_EQ(order, (std::vector<std::string>{"outer handler", "inner done"}));
}

TEST_F(LoopTest, SessionSignalsEndTheSession) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    const int before = sink.sessionEnds;
    // std::raise runs the handler before it returns. The session end itself arrives through the
    // loop below.
    std::raise(signo);
    backend.ProcessEventsUntil([&] { return sink.sessionEnds > before; });
    EXPECT_EQ(sink.sessionEnds, before + 1) << signo;
  }
}

// Whatever was queued when the signal came (input that waited behind a clip) is handled after
// the session has ended, so that the layer drops it.
TEST_F(LoopTest, ASignalEndsTheSessionBeforeWhatWasQueuedBehindIt) {
  for (int signo : {SIGTERM, SIGHUP}) {
    const int before = sink.sessionEnds;
    int endsSeen = -1;
    // This is queued before the signal, yet it must already see the session ended. So the end is
    // handled ahead of whatever was waiting.
    QTimer::singleShot(0, [&] { endsSeen = sink.sessionEnds; });
    std::raise(signo);
    backend.ProcessEventsUntil([&] { return endsSeen >= 0; });
    EXPECT_EQ(endsSeen, before + 1) << signo;
    RunFor(20);
    // The session ends exactly once, even after more looping.
    EXPECT_EQ(sink.sessionEnds, before + 1) << signo;  // once, however it was noticed
  }
}

TEST_F(LoopTest, ASignalBeforeTheApplicationListensIsKept) {
  // With no sink, the signal is held. Twenty rounds of event processing deliver nothing.
  backend.SetAppSink(nullptr);
  std::raise(SIGTERM);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(sink.sessionEnds, 0);
  backend.SetAppSink(&sink);
  // The held end is delivered inside SetAppSink itself, with no further event processing.
  EXPECT_EQ(sink.sessionEnds, 1);
}

// Atomic because it is incremented from inside a signal handler.
std::atomic<int> g_hookRuns{0};

// What must stop at once (a playing clip) hears of the signal in the handler, before the loop.
TEST_F(QtTest, ASessionSignalRunsTheHookAtOnce) {
  g_hookRuns = 0;
  // The unary plus turns the capture-less lambda into a plain function pointer.
  blrqt::QtBackend backend(+[] { ++g_hookRuns; });
  Sink sink;
  backend.SetAppSink(&sink);
  std::raise(SIGTERM);
  // The hook has already run when raise returns, while the sink has not yet heard anything. The
  // sink gets its notice only from the loop below.
  EXPECT_EQ(g_hookRuns.load(), 1);
  EXPECT_EQ(sink.sessionEnds, 0);
  backend.ProcessEventsUntil([&] { return sink.sessionEnds > 0; });
  backend.SetAppSink(nullptr);
}

// ---- Windows ----

struct Recorder : WindowSink {
  // Each input the window reports is stored as a short string, in arrival order, so a test
  // compares the whole sequence at once.
  std::vector<std::string> events;
  int paints = 0;
  std::function<void()> onClose;
  static std::string Name(TMouseButton b) {
    // Any button that is neither left nor right is written as "M".
    return b == TMouseButton::mbLeft ? "L" : b == TMouseButton::mbRight ? "R" : "M";
  }
  static std::string At(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void NativePaint(Canvas& canvas) override {
    ++paints;
    // The paint fills a non-black colour, so a repaint shows in pixels as well as in the count.
    canvas.FillRect(Rect{0, 0, 1000, 1000}, 0x336699);
  }
  void NativeMouseDown(TMouseButton b, Point p) override {
    events.push_back("down " + Name(b) + " " + At(p));
  }
  void NativeMouseUp(TMouseButton b, Point p) override {
    events.push_back("up " + Name(b) + " " + At(p));
  }
  void NativeDoubleClick(TMouseButton b, Point p) override {
    events.push_back("dbl " + Name(b) + " " + At(p));
  }
  void NativeContextKey(TShiftState s) override {
    events.push_back(std::string("key") + (s.Shift ? " shift" : "") + (s.Ctrl ? " ctrl" : "") +
                     (s.Alt ? " alt" : ""));
  }
  void NativeCloseRequest() override {
    events.push_back("close");
    if (onClose) onClose();
  }
  void NativeFocusIn() override { events.push_back("focus"); }
  void NativeMinimized() override { events.push_back("minimized"); }
};

struct WindowTest : QtTest {
  blrqt::QtBackend backend;
  Recorder sink;
  std::unique_ptr<NativeWindow> window;
  void SetUp() override {
    window = backend.CreateWindow(sink);
    window->SetCaption("Blatherby");
    window->SetClientSize(Size{134, 105});
    window->SetStayOnTop(true);
    window->SetSkipTaskbar(true);
  }
  // The cast assumes CreateWindow returns a QtWindow, since this is the Qt backend.
  QWidget* Widget() { return static_cast<blrqt::QtWindow*>(window.get())->widget(); }
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    // The event is sent synchronously, with both local and global positions. The button is passed
    // as both the changed button and the held buttons.
    QMouseEvent e(type, QPointF(at), QPointF(Widget()->mapToGlobal(at)), button, button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(Widget(), &e);
  }
};

TEST_F(WindowTest, InputReachesTheFormAsThePlatformReportsIt) {
  window->ShowAt(Point{50, 60});
  sink.events.clear();
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 20});
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {10, 20});
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {11, 21});
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {11, 21});
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, {3, 4});
  // Qt's own context-menu event (sent on the press) is not the form's business.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(3, 4),
                              Widget()->mapToGlobal(QPoint(3, 4)));
  QCoreApplication::sendEvent(Widget(), &menuEvent);
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {3, 4});
  Mouse(QEvent::MouseButtonPress, Qt::MiddleButton, {1, 2});
  Mouse(QEvent::MouseButtonPress, Qt::BackButton, {1, 2});
  for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier),
                                  Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier)}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, m);
    QCoreApplication::sendEvent(Widget(), &key);
  }
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(Widget(), &other);
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(Widget(), &activate);

  // The Back button press, Qt's context-menu event and the plain "A" key produce nothing. The
  // double-click arrives as "dbl", not as another "down". The activation arrives as "focus".
  EXPECT_EQ(sink.events, (std::vector<std::string>{"down L 10,20", "up L 10,20", "dbl L 11,21",
                                                   "up L 11,21", "down R 3,4", "up R 3,4",
                                                   "down M 1,2", "key", "key shift alt", "focus"}));
}

TEST_F(WindowTest, CloseRequestIsTheFormsToDecide) {
  window->ShowAt(Point{0, 0});
  QCloseEvent close;
  QCoreApplication::sendEvent(Widget(), &close);
  // The close event is left unaccepted and the window stays visible. Whether to close is up to the
  // form, which only hears "close".
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(Widget()->isVisible());
  EXPECT_EQ(sink.events.back(), "close");
  // Alt+F4 that no window manager took is the same request; F4 alone or with more held is not.
  sink.events.clear();
  for (Qt::KeyboardModifiers m :
       {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::NoModifier),
        Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier)}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F4, m);
    QCoreApplication::sendEvent(Widget(), &key);
  }
  // Of the three F4 presses, only the one with Alt alone produces a request.
  EXPECT_EQ(sink.events, std::vector<std::string>{"close"});
}

TEST_F(WindowTest, AFormMayGoAwayInsideItsOwnHandler) {
  window->ShowAt(Point{0, 0});
  // The handler destroys the window object while Qt is still delivering the close event to its
  // widget.
  sink.onClose = [this] { window.reset(); };
  QPointer<QWidget> widget = Widget();
  QCloseEvent close;
  QCoreApplication::sendEvent(widget, &close);
  EXPECT_EQ(window, nullptr);
  ASSERT_FALSE(widget.isNull()) << "deleted while its handler ran";
  EXPECT_FALSE(widget->isVisible());
  QCoreApplication::processEvents();
  EXPECT_TRUE(widget.isNull());
}

TEST_F(WindowTest, PlaceIsKeptAcrossHideAndShow) {
  // No window manager here: the outer size is the client size.
  EXPECT_EQ(window->OuterSize(), (Size{134, 105}));
  window->ShowAt(Point{100, 80});
  EXPECT_EQ(Widget()->geometry(), QRect(100, 80, 134, 105));
  // The client point (4, 5) maps to the screen by adding the window's position (100, 80).
  EXPECT_EQ(window->ClientToScreen(Point{4, 5}), (Point{104, 85}));
  Widget()->move(300, 200);  // as the user would
  const QPoint moved = Widget()->geometry().topLeft();
  ASSERT_NE(moved, QPoint(100, 80));
  window->Hide();
  EXPECT_FALSE(Widget()->isVisible());
  window->Show();
  EXPECT_TRUE(Widget()->isVisible());
  // After Hide and Show, the window comes back where the user moved it, not at its first ShowAt
  // point.
  EXPECT_EQ(Widget()->geometry().topLeft(), moved);
}

TEST_F(WindowTest, RepaintNowPaintsAtOnceOnlyWhenShown) {
  window->Hide();
  // A hidden window must not paint, even when asked to repaint at once.
  window->RepaintNow();
  EXPECT_EQ(sink.paints, 0);
  window->ShowAt(Point{10, 10});
  const int before = sink.paints;
  window->RepaintNow();
  // Once shown, each call paints exactly one more time, before returning.
  EXPECT_EQ(sink.paints, before + 1);
  window->Hide();
  window->RepaintNow();
  EXPECT_EQ(sink.paints, before + 1);
}

TEST_F(QtTest, TheIconHasEverySizeTheIconThemeGetsEachDrawnAtItsSize) {
  // The hicolor sizes that the install puts beside the program. The windows' _NET_WM_ICON, made
  // from the same bytes, is checked on an X server by the installed program's scenario.
  const QList<QSize> themeSizes = {{16, 16}, {22, 22}, {24, 24},   {32, 32},
                                   {48, 48}, {64, 64}, {128, 128}, {256, 256}};
  // The sizes are sorted by width because the order in which availableSizes lists them is not
  // relied on.
  auto sorted = [](QList<QSize> sizes) {
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    return sizes;
  };
  const QIcon icon = blrqt::AppIcon();
  EXPECT_EQ(sorted(icon.availableSizes()), themeSizes);
  for (const QSize& size : themeSizes) {
    const QImage image = icon.pixmap(size, 1.0).toImage();
    EXPECT_EQ(image.size(), size);
    // Drawn, not blank: the design has opaque pixels at every size.
    EXPECT_EQ(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255) << size.width();
  }
}

}  // namespace
