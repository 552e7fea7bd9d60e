// The interface a real toolkit (or the simulation of the tests) implements for the forms layer.
// Kept small and native-shaped: windows, a tray icon, popup menus, a clock with one wake-up,
// random draws, the event loop. Everything the program relies on (timer semantics, the activation
// rule, modal showing, painting order) lives above it, in portable code.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "forms/canvas.h"
#include "forms/types.h"

namespace forms {

class TMenuItem;

using Millis = std::chrono::milliseconds;

// What a native window reports back; implemented by TForm. Points are in client coordinates.
class WindowSink {
 public:
  virtual ~WindowSink() = default;
  virtual void NativePaint(Canvas& canvas) = 0;
  virtual void NativeMouseDown(TMouseButton button, Point client) = 0;
  virtual void NativeMouseUp(TMouseButton button, Point client) = 0;
  virtual void NativeDoubleClick(TMouseButton button, Point client) = 0;
  virtual void NativeContextKey(TShiftState shift) = 0;
  // The window system asks the window to close (Alt+F4, WM_DELETE_WINDOW from another program).
  virtual void NativeCloseRequest() = 0;
  // The keyboard focus entered the window (fed through the activation rule, never straight on).
  virtual void NativeFocusIn() = 0;
  // The window manager took the window off the screen by its own means (a minimize button or
  // shortcut, "show desktop"); the program did not hide it.
  virtual void NativeMinimized() = 0;
};

struct WindowFrame {
  bool dialog = false;          // bsDialog rather than bsSingle; both are fixed-size with a caption
  bool captionButtons = false;  // system menu, minimise, maximise, close
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  virtual void SetClientSize(Size size) = 0;
  virtual void SetFrame(WindowFrame frame) = 0;
  virtual void SetStayOnTop(bool onTop) = 0;           // applied at once while mapped
  virtual void SetSkipTaskbar(bool skip) = 0;          // no taskbar button, pager or Alt+Tab entry
  virtual void SetTooltip(std::string_view text) = 0;  // empty: none
  // The definition is applied and the window will show: it may be made on the display now.
  virtual void Realize() {}
  // The size of the window with its frame, as well as it can be known before the first map.
  virtual Size OuterSize() = 0;
  // Maps the window with its frame's top-left at the point and activates it.
  virtual void ShowAt(Point outerTopLeft) = 0;
  // Maps the window where it was last (also where the user moved it) and activates it.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Brings a mapped window to the front and gives it the keyboard focus.
  virtual void Raise() = 0;
  // Paints the whole client area now, through WindowSink::NativePaint, and makes sure it reached
  // the screen before returning.
  virtual void RepaintNow() = 0;
  virtual Point ClientToScreen(Point client) = 0;
};

enum class TrayAction { RightPress, LeftPress, LeftDoubleClick, Other };

class TraySink {
 public:
  virtual ~TraySink() = default;
  virtual void NativeTrayMouse(TrayAction action) = 0;
  // Whether the icon is in a notification area now. Reported whenever that changes: hosts come
  // and go, and a new icon is not in one until the host has taken it.
  virtual void NativeTrayPlaced(bool placed) = 0;
  // From hosts that show the exported menu themselves. The host is about to open it: what a right
  // press does before its menu opens, and nothing more (the host shows the menu).
  virtual void NativeTrayMenuOpening() = 0;
  // The host asks for the program's own menu, with its corner at that screen point.
  virtual void NativeTrayMenuAt(Point screen) = 0;
  // The host's copy of the menu chose this item; it may name anything, so check before running.
  virtual void NativeTrayMenuChosen(const TMenuItem& item) = 0;
};

class NativeTray {
 public:
  virtual ~NativeTray() = default;
  // The program's icon file; a backend that has the same design drawn at more sizes (the Qt
  // one, for the sizes trays ask for) shows that instead and reads the file only without it.
  virtual void SetIcon(std::span<const std::byte> icoFile) = 0;
  virtual void SetTip(std::string_view tip) = 0;
  virtual void SetVisible(bool visible) = 0;  // hidden also removes it from the tray
  // The menu given to hosts that show it themselves: the children of root (nullptr: none). Its
  // items are read again at MenuChanged, so they must outlive the tray or be set to nullptr.
  virtual void SetMenu(const TMenuItem* root) = 0;
  // The items of the menu may have changed (captions, marks, enabled states, rows).
  virtual void MenuChanged() = 0;
};

// What the backend reports to the application object.
class AppSink {
 public:
  virtual ~AppSink() = default;
  // The wake-up asked for with SetWakeup has come (possibly late, never early).
  virtual void NativeWakeup() = 0;
  // The desktop session ends (session manager, SIGTERM, SIGINT, SIGHUP): end without ceremony.
  virtual void NativeSessionEnd() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void SetAppSink(AppSink* sink) = 0;

  virtual std::unique_ptr<NativeWindow> CreateWindow(WindowSink& sink) = 0;
  // nullptr when there is no way to show a tray icon at all.
  virtual std::unique_ptr<NativeTray> CreateTray(TraySink& sink) = 0;

  // Opens the menu whose items are the children of root at a screen point and waits until it
  // closes. Returns the enabled leaf item chosen, or nullptr. Check marks and enabled states are
  // read from the items each time.
  virtual TMenuItem* PopupMenu(const TMenuItem& root, Point screen, TPopupAlignment alignment) = 0;

  // A hidden form of the program took the focus: a shown window of the program that has the
  // keyboard focus gives it up, so that the desktop reports the focus entering it again when the
  // user comes back to it. The focus of other programs' windows is left alone.
  virtual void ReleaseKeyboardFocus() = 0;

  virtual Size ScreenSize() = 0;
  virtual Point CursorPos() = 0;
  virtual Size TextExtent(const TFont& font, std::string_view text) = 0;
  virtual void ShowMessage(std::string_view caption, std::string_view text) = 0;

  // A monotonic clock, and one one-shot wake-up at a time on it (nullopt cancels it).
  virtual Millis Now() = 0;
  virtual void SetWakeup(std::optional<Millis> at) = 0;
  // A system timer for a TTimer; false when the system has none left.
  virtual bool ReserveTimer() = 0;
  virtual void ReleaseTimer() = 0;
  // Milliseconds since midnight, UTC, from the wall clock.
  virtual std::uint32_t MillisecondsSinceMidnightUtc() = 0;

  // The program's random numbers, from one generator (a forms::Generator): Randomize seeds it,
  // Random draws uniformly over 0 .. range - 1 (range >= 1). Here, like the clock, so that the
  // simulation can dictate the draws.
  virtual void Randomize(std::uint32_t seed) = 0;
  virtual int Random(int range) = 0;

  // Dispatches input, paints and wake-ups until done() holds; checks it after every event and
  // sleeps in between. Nests (modal showing, open menus).
  virtual void ProcessEventsUntil(const std::function<bool()>& done) = 0;
};

}  // namespace forms
