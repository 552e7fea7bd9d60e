// The Win32 backend on the system's own windows, timers and message boxes, run under Wine on the
// tests' private desktop. What the system seldom does (run out of timers, have no notification
// area yet) is made to happen by pointing this executable's import slots for those calls at the
// tests' own for a while: the product's code is as it ships.
//
// The forms headers come first: the Windows headers define macros of some of their names.
#include "forms/application.h"
#include "forms/timer.h"
#include "resources/resources.h"

#include "win32/gdi_canvas.h"
#include "win32/win32_backend.h"
#include "win32/win32_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The import slots of the calls made to fail: the addresses that every call in this executable
// goes through.
extern "C" {
extern decltype(&SetTimer) __imp_SetTimer;
extern decltype(&KillTimer) __imp_KillTimer;
extern decltype(&Shell_NotifyIconA) __imp_Shell_NotifyIconA;
}

namespace {

using namespace std::chrono_literals;

// Points an import slot at another function until it goes.
template <class F>
class Replaced {
 public:
  Replaced(F& slot, F with) : slot_(slot), original_(slot) { Write(with); }
  Replaced(const Replaced&) = delete;
  Replaced& operator=(const Replaced&) = delete;
  ~Replaced() { Write(original_); }
  F original() const { return original_; }

 private:
  void Write(F value) {
    DWORD was = 0;
    VirtualProtect(&slot_, sizeof slot_, PAGE_READWRITE, &was);
    slot_ = value;
    VirtualProtect(&slot_, sizeof slot_, was, &was);
  }
  F& slot_;
  F original_;
};

struct TimerCall {
  HWND window;
  UINT_PTR id;
  UINT ms;  // 0 for KillTimer
  friend bool operator==(const TimerCall&, const TimerCall&) = default;
};

// The system's timers, with a record of the calls and, while noTimerLeft holds, none to give.
struct Timers {
  static inline decltype(&SetTimer) realSet = nullptr;
  static inline decltype(&KillTimer) realKill = nullptr;
  static inline std::vector<TimerCall> set, killed;
  static inline bool noTimerLeft = false;

  static UINT_PTR WINAPI Set(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc) {
    if (noTimerLeft) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return 0;
    }
    set.push_back({window, id, ms});
    return realSet(window, id, ms, proc);
  }
  static BOOL WINAPI Kill(HWND window, UINT_PTR id) {
    killed.push_back({window, id, 0});
    return realKill(window, id);
  }

  Timers() {
    realSet = setSlot.original();
    realKill = killSlot.original();
    set.clear();
    killed.clear();
    noTimerLeft = false;
  }
  ~Timers() { noTimerLeft = false; }

  Replaced<decltype(&SetTimer)> setSlot{__imp_SetTimer, &Set};
  Replaced<decltype(&KillTimer)> killSlot{__imp_KillTimer, &Kill};
};

// A form that keeps what was double-clicked, in its own pixels.
class Sink final : public forms::WindowSink {
 public:
  std::vector<std::pair<int, int>> doubleClicks;
  void NativePaint(forms::Canvas&) override {}
  void NativeMouseDown(forms::TMouseButton, forms::Point) override {}
  void NativeMouseUp(forms::TMouseButton, forms::Point) override {}
  void NativeDoubleClick(forms::TMouseButton, forms::Point p) override {
    doubleClicks.emplace_back(p.x, p.y);
  }
  void NativeContextKey(forms::TShiftState) override {}
  void NativeCloseRequest() override {}
  void NativeFocusIn() override {}
  void NativeMinimized() override {}
};

HWND HandleOf(forms::NativeWindow& window) {
  return static_cast<blrwin::Win32Window&>(window).Handle();
}

std::pair<int, int> ClientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return {static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

// Runs the loop until done holds, or for 10 s at most: a test that waits for what never comes
// fails instead of hanging.
void PumpUntil(blrwin::Win32Backend& backend, const std::function<bool()>& done) {
  std::atomic<bool> gaveUp = false;
  std::atomic<bool> over = false;
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!over && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    gaveUp = true;
    PostMessageW(backend.ApplicationWindow(), WM_NULL, 0, 0);
  });
  backend.ProcessEventsUntil([&] { return done() || gaveUp; });
  over = true;
  watchdog.join();
}

struct MessageBoxSeen {
  std::wstring caption, text;
  bool aboveWindow = false;
};

// Waits on another thread for a message box of the calling thread's, reads it, how it lies
// above the window and closes it with its button.
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(HWND window)
      : thread_([this, window, owner = GetCurrentThreadId()] { Watch(window, owner); }) {}
  ~MessageBoxWatcher() {
    if (thread_.joinable()) thread_.join();
  }
  MessageBoxSeen Seen() {
    thread_.join();
    return seen_;
  }

 private:
  void Watch(HWND window, DWORD owner) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    HWND box = nullptr;
    while (!box && std::chrono::steady_clock::now() < deadline) {
      EnumThreadWindows(
          owner,
          [](HWND hwnd, LPARAM found) {
            wchar_t name[16]{};
            GetClassNameW(hwnd, name, 16);
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
            *reinterpret_cast<HWND*>(found) = hwnd;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&box));
      if (!box) std::this_thread::sleep_for(20ms);
    }
    if (!box) return;
    wchar_t buffer[256]{};
    GetWindowTextW(box, buffer, 256);
    seen_.caption = buffer;
    // The box's text is the static control that Windows numbers 0xFFFF.
    GetDlgItemTextW(box, 0xFFFF, buffer, 256);
    seen_.text = buffer;
    for (HWND below = GetWindow(box, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT)) {
      if (below == window) seen_.aboveWindow = true;
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }

  MessageBoxSeen seen_;
  std::thread thread_;
};

class Win32BackendTest : public ::testing::Test {
 protected:
  blrwin::Win32Backend backend{GetModuleHandleW(nullptr)};
};

TEST(ScaleForDpi, RoundsToTheNearestWholeFactorWithHalvesUp) {
  // As the Linux build rounds the desktop's scale (Qt's Round policy): 150 % is twice.
  const std::pair<UINT, int> cases[] = {{72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2},
                                        {168, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}};
  for (const auto& [dpi, scale] : cases) EXPECT_EQ(blrwin::ScaleForDpi(dpi), scale) << dpi;
}

TEST_F(Win32BackendTest, EachRunningTimerHoldsASystemTimerOfItsOwnUntilItStops) {
  Timers timers;
  forms::TApplication app(backend);
  std::vector<std::unique_ptr<forms::TTimer>> running;
  for (const char* name : {"Timer1", "Timer2", "Timer3"}) {
    running.push_back(std::make_unique<forms::TTimer>(app, name));
    running.back()->setInterval(60'000);
    running.back()->setOnTimer([](forms::TObject*) {});
  }
  std::vector<UINT_PTR> held;
  for (const TimerCall& call : timers.set) {
    EXPECT_EQ(call.window, backend.ApplicationWindow());
    if (std::find(held.begin(), held.end(), call.id) == held.end()) held.push_back(call.id);
  }
  EXPECT_EQ(held.size(), 3u) << "expected three timers of three ids";
  running.clear();
  std::vector<UINT_PTR> given;
  for (const TimerCall& call : timers.killed) given.push_back(call.id);
  std::sort(held.begin(), held.end());
  std::sort(given.begin(), given.end());
  EXPECT_EQ(given, held) << "expected each timer given back once";
}

TEST_F(Win32BackendTest, ATimerTicksOnTheSystemsTimer) {
  Timers timers;
  forms::TApplication app(backend);
  forms::TTimer timer(app, "Timer1");
  int ticks = 0;
  timer.setInterval(50);
  timer.setOnTimer([&](forms::TObject*) { ++ticks; });
  PumpUntil(backend, [&] { return ticks >= 2; });
  EXPECT_GE(ticks, 2);
}

TEST_F(Win32BackendTest, NoTimerLeftIsReportedInFrontOfTheWindowThatStaysOnTop) {
  Timers timers;
  forms::TApplication app(backend);
  app.Title = "Blatherby";
  Sink sink;
  auto window = backend.CreateWindow(sink);
  window->SetClientSize(forms::Size{134, 105});
  window->SetStayOnTop(true);
  window->ShowAt(forms::Point{100, 100});

  forms::TTimer timer(app, "Timer1");
  int ticks = 0;
  timer.setOnTimer([&](forms::TObject*) { ++ticks; });
  timers.noTimerLeft = true;
  MessageBoxSeen seen;
  {
    MessageBoxWatcher watcher(HandleOf(*window));
    app.Dispatch([&] { timer.setInterval(50); });
    seen = watcher.Seen();
  }
  EXPECT_EQ(seen.caption, L"Blatherby");
  EXPECT_EQ(seen.text, L"Not enough timers available");
  EXPECT_TRUE(seen.aboveWindow) << "expected the message box above the window on top";
  EXPECT_FALSE(timer.Running());

  // Once the system has one again, the timer takes it and ticks.
  timers.noTimerLeft = false;
  timer.setInterval(60);
  PumpUntil(backend, [&] { return ticks > 0; });
  EXPECT_GT(ticks, 0);
}

TEST_F(Win32BackendTest, AWindowHasTheClientSizeItAsksForThoughNarrowerThanTheSystemsNarrowest) {
  Sink sink;
  auto window = backend.CreateWindow(sink);
  const HWND hwnd = HandleOf(*window);
  const int scale = blrwin::ScaleForDpi(GetDpiForWindow(hwnd));
  // The narrowest window the system makes of its own accord is wider than 40 px with its frame.
  ASSERT_GT(GetSystemMetrics(SM_CXMINTRACK), 40 * scale + 2 * GetSystemMetrics(SM_CXFIXEDFRAME));
  const forms::Size sizes[] = {{40, 30}, {134, 105}, {321, 242}};
  for (const forms::WindowFrame frame : {forms::WindowFrame{}, forms::WindowFrame{true, false}}) {
    window->SetFrame(frame);
    for (const forms::Size size : sizes) {
      window->SetClientSize(size);
      window->ShowAt(forms::Point{50, 50});
      const std::pair expected{size.width * scale, size.height * scale};
      EXPECT_EQ(ClientOf(hwnd), expected) << size.width << " x " << size.height << " asked, "
                                          << (frame.dialog ? "dialog" : "single") << " frame";
      window->Hide();
    }
  }
}

TEST_F(Win32BackendTest, AWindowMovedToAnotherDensityTakesItsWholeFactorWhereTheSystemSays) {
  // Wine has one density for every screen and never tells of a change: the message is the
  // system's, as Windows sends it when the window reaches a screen of another density.
  Sink sink;
  auto window = backend.CreateWindow(sink);
  const HWND hwnd = HandleOf(*window);
  window->SetClientSize(forms::Size{134, 105});
  window->ShowAt(forms::Point{40, 40});
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  struct Case {
    UINT dpi;
    int scale;
  };
  for (const Case c : {Case{144, 2}, Case{192, 2}, Case{96, 1}}) {
    // The rectangle the system suggests is the old one scaled by the ratio of the densities.
    RECT suggested{300, 200, 300 + 134 * static_cast<LONG>(c.dpi) / 96,
                   200 + 105 * static_cast<LONG>(c.dpi) / 96};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT outer{0, 0, 134 * c.scale, 105 * c.scale};
    AdjustWindowRectExForDpi(&outer, style, FALSE, ex, c.dpi);
    RECT now{};
    GetWindowRect(hwnd, &now);
    EXPECT_EQ(std::pair(now.left, now.top), std::pair(suggested.left, suggested.top)) << c.dpi;
    EXPECT_EQ(std::pair(now.right - now.left, now.bottom - now.top),
              std::pair(outer.right - outer.left, outer.bottom - outer.top))
        << c.dpi << " dpi";
    sink.doubleClicks.clear();
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(101, 61));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(101, 61));
    const std::vector<std::pair<int, int>> expected{{101 / c.scale, 61 / c.scale}};
    EXPECT_EQ(sink.doubleClicks, expected) << c.dpi << " dpi";
  }
}

// The notification area's answers, scripted: how many adds fail before one takes.
struct Shell {
  static inline int failingAdds = 0;
  static inline int adds = 0;
  static BOOL WINAPI NotifyIcon(DWORD message, PNOTIFYICONDATAA) {
    if (message != NIM_ADD) return TRUE;
    ++adds;
    return failingAdds-- > 0 ? FALSE : TRUE;
  }
  explicit Shell(int failing) {
    failingAdds = failing;
    adds = 0;
  }
  Replaced<decltype(&Shell_NotifyIconA)> slot{__imp_Shell_NotifyIconA, &NotifyIcon};
};

class PlacedSink final : public forms::TraySink {
 public:
  std::vector<bool> placed;
  void NativeTrayMouse(forms::TrayAction) override {}
  void NativeTrayPlaced(bool p) override {
    if (placed.empty() || placed.back() != p) placed.push_back(p);
  }
  void NativeTrayMenuOpening() override {}
  void NativeTrayMenuAt(forms::Point) override {}
  void NativeTrayMenuChosen(const forms::TMenuItem&) override {}
};

TEST_F(Win32BackendTest, AnIconTheShellDidNotTakeIsAddedAgainUntilItTakesThenLeftAlone) {
  // As at log-on, when the taskbar is there but does not answer yet.
  Shell shell(2);
  Timers timers;
  PlacedSink sink;
  auto tray = backend.CreateTray(sink);
  tray->SetIcon(res::Find("ICON", "MAINICON")->bytes);
  tray->SetTip("Blatherby");
  tray->SetVisible(true);
  EXPECT_EQ(sink.placed, std::vector<bool>{false});
  PumpUntil(backend, [&] { return sink.placed.back(); });
  EXPECT_EQ(sink.placed, (std::vector<bool>{false, true}));
  EXPECT_EQ(Shell::adds, 3);
  // The timer of the tries is the one timer set, and it is stopped once the icon is in.
  ASSERT_EQ(timers.set.size(), 1u);
  EXPECT_NE(std::find(timers.killed.begin(), timers.killed.end(),
                      TimerCall{timers.set[0].window, timers.set[0].id, 0}),
            timers.killed.end());
}

}  // namespace
