// The simulated backend of the tests: virtual time that moves only when a test says so or when a
// clip plays, scripted input and random draws, and a record of what was shown, painted, played and
// asked.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/backend.h"
#include "forms/forms.h"
#include "forms/random.h"
#include "sim/scripted_random.h"
#include "sim/sim_audio_out.h"

namespace sim {

using forms::Millis;

// The loop ran out of script while something still waited for input.
struct Stalled : std::runtime_error {
  Stalled() : std::runtime_error("the simulated event loop has nothing left to do") {}
};

// What a paint drew, in order: enough for "the Marlowe bitmap is at (18, 10) and nothing else".
struct DrawOp {
  enum Kind { kFill, kBitmap, kText } kind;
  forms::Rect clip;
  forms::Rect rect;                       // kFill: the rectangle; kBitmap/kText: the box drawn
  const forms::Bitmap* bitmap = nullptr;  // kBitmap
  std::string text;                       // kText
};

class SimBackend;

class SimWindow : public forms::NativeWindow {
 public:
  // The simulated frame: a 3-pixel border and a 20-pixel caption bar.
  static constexpr int kBorder = 3, kCaption = 20;
  SimWindow(SimBackend& backend, forms::WindowSink& sink) : backend_(backend), sink_(sink) {}
  ~SimWindow() override;

  void SetCaption(std::string_view caption) override { this->caption = caption; }
  void SetClientSize(forms::Size size) override;
  void SetFrame(forms::WindowFrame f) override { frame = f; }
  void SetStayOnTop(bool onTop) override { stayOnTop = onTop; }
  void SetSkipTaskbar(bool skip) override { skipTaskbar = skip; }
  void SetTooltip(std::string_view text) override { tooltip = text; }
  forms::Size OuterSize() override;
  void ShowAt(forms::Point outerTopLeft) override;
  void Show() override;
  void Hide() override;
  void Raise() override;
  void RepaintNow() override;
  forms::Point ClientToScreen(forms::Point client) override;

  forms::WindowSink& sink() { return sink_; }
  // The last painted client area, 0x00RRGGBB, row-major.
  forms::Color PixelAt(int x, int y) const;

  std::string caption, tooltip;
  forms::Size client;
  forms::WindowFrame frame;
  bool stayOnTop = false, skipTaskbar = false, mapped = false;
  bool skipTaskbarAtEveryMap = true;  // false once a map happened without the skip hint
  forms::Point position;              // outer top-left
  int maps = 0, paints = 0;
  std::vector<forms::Color> pixels;
  std::vector<DrawOp> ops;  // of the last paint

 private:
  SimBackend& backend_;
  forms::WindowSink& sink_;
};

// An item as an open menu showed it.
struct ShownItem {
  std::string name;
  bool checked = false;
  bool enabled = true;
  friend bool operator==(const ShownItem&, const ShownItem&) = default;
};
void PrintTo(const ShownItem& item, std::ostream* os);
// Every item below root, depth first.
std::vector<ShownItem> ShownItems(const forms::TMenuItem& root);

class SimTray : public forms::NativeTray {
 public:
  SimTray(SimBackend& backend, forms::TraySink& sink) : backend_(backend), sink_(sink) {}
  ~SimTray() override;
  void SetIcon(std::span<const std::byte> ico) override { icon = ico; }
  void SetTip(std::string_view t) override { tip = t; }
  // Shown, the icon is taken by the notification area when the backend has one (trayHost).
  void SetVisible(bool v) override;
  void SetMenu(const forms::TMenuItem* root) override;
  void MenuChanged() override;
  forms::TraySink& sink() { return sink_; }
  std::span<const std::byte> icon;
  std::string tip;
  bool visible = false;
  bool placed = false;
  bool* alive = nullptr;
  // The menu handed over, and its items as a host was last told of them.
  const forms::TMenuItem* menu = nullptr;
  std::vector<ShownItem> exported;

 private:
  SimBackend& backend_;
  forms::TraySink& sink_;
};

struct MenuShown {
  Millis at;
  forms::Point point;
  forms::TPopupAlignment alignment;
  // Every item, depth first.
  std::vector<ShownItem> items;
  // The item of that name; nullopt if the menu had none.
  std::optional<ShownItem> Item(std::string_view name) const;
};

struct Played {
  Millis at;         // when the clip started
  std::string name;  // resource name as stored ("RUMBOLD11"), or "?" if not a resource
  Millis length;
};

class SimBackend : public forms::Backend {
 public:
  SimBackend();
  ~SimBackend() override;

  // ---- forms::Backend ----
  void SetAppSink(forms::AppSink* sink) override { sink_ = sink; }
  std::unique_ptr<forms::NativeWindow> CreateWindow(forms::WindowSink& sink) override;
  std::unique_ptr<forms::NativeTray> CreateTray(forms::TraySink& sink) override;
  forms::TMenuItem* PopupMenu(const forms::TMenuItem& root, forms::Point screen,
                              forms::TPopupAlignment alignment) override;
  void ReleaseKeyboardFocus() override;
  forms::Size ScreenSize() override { return screen; }
  forms::Point CursorPos() override { return cursor; }
  forms::Size TextExtent(const forms::TFont& font, std::string_view text) override;
  void ShowMessage(std::string_view caption, std::string_view text) override;
  Millis Now() override;
  void SetWakeup(std::optional<Millis> at) override { wakeup_ = at; }
  bool ReserveTimer() override;
  void ReleaseTimer() override { --timersInUse; }
  std::uint32_t MillisecondsSinceMidnightUtc() override { return wallClockMs; }
  void Randomize(std::uint32_t seed) override { generator_.Seed(seed); }
  int Random(int range) override;
  void ProcessEventsUntil(const std::function<bool()>& done) override;

  // ---- the test's side ----
  // Moves virtual time forward, delivering each wake-up at its due time, and the script's input
  // that is due.
  void Advance(Millis d);
  void AdvanceTo(Millis t);
  // Input run by the next event loop that waits (modal showing, Run).
  void Post(std::function<void()> input) { script_.push_back(std::move(input)); }
  // The name of the item the next menu that opens chooses; "" closes it with no choice.
  void ChooseNext(std::string itemName) { choices_.push_back(std::move(itemName)); }
  // Input that comes while the next menu is open, delivered by its loop before it closes.
  void WhileNextMenu(std::function<void()> input) { whileMenu_.push_back(std::move(input)); }

  void LeftClick(forms::NativeWindow* w, forms::Point client);
  void DoubleClick(forms::NativeWindow* w, forms::Point client);
  void RightClick(forms::NativeWindow* w, forms::Point client);
  void ContextKey(forms::NativeWindow* w, forms::TShiftState shift = {});
  void CloseRequest(forms::NativeWindow* w);
  // The window manager minimizes the window by its own means (its title bar's button).
  void Minimize(forms::NativeWindow* w);
  // A focus-in as the desktop sends it, however late or stale.
  void FocusIn(forms::NativeWindow* w);
  // The user clicks a window's frame (its title bar): the desktop gives it the keyboard focus,
  // and reports that only when it did not have the focus already.
  void ClickFrame(forms::NativeWindow* w);
  void Tray(forms::TrayAction action);
  // The notification area takes the icon or goes away (the icon must exist).
  void TrayPlaced(bool placed);
  // A host that shows the exported menu itself: opens it, asks for the program's own menu at a
  // point, chooses an item of it (any item: the host may name one that is not in the menu).
  void TrayMenuOpening();
  void TrayMenuAt(forms::Point screen);
  void TrayMenuChosen(const forms::TMenuItem& item);
  void SessionEnd();

  static SimWindow& Of(forms::NativeWindow* w);

  // What happened, in order: "show Form1", "paint Form1", "play RUMBOLD3", "menu", "message ..."
  struct Event {
    Millis at;
    std::string what;
  };
  std::vector<Event> log;
  std::vector<std::string> Log(std::string_view prefix = {}) const;
  void Note(std::string what);
  std::vector<Played> plays;
  std::vector<MenuShown> menus;
  std::vector<std::string> messages;
  std::vector<SimWindow*> windows;
  SimTray* tray = nullptr;
  // The window with the keyboard focus as the desktop sees it (a newly mapped one takes it);
  // nullptr when no window of the program has it.
  SimWindow* keyboardFocus = nullptr;

  forms::Size screen{1024, 768};
  forms::Point cursor{600, 400};
  std::uint32_t wallClockMs = 12345678;
  bool failTimers = false;
  bool noTray = false;   // no way to show a tray icon at all
  bool trayHost = true;  // a notification area takes the icon as it shows
  int timersInUse = 0;
  std::chrono::microseconds clock{0};
  // The program's sound output: a clip "plays" by moving the clock on by its length.
  sim::SimAudioOut audio{[this](std::chrono::microseconds length) { ClipPlayed(length); }};
  // The draws a test dictates; the others come from the generator the program seeds.
  ScriptedRandom draws;

 private:
  friend class SimWindow;
  void Deliver(forms::Millis upTo);
  void ClipPlayed(std::chrono::microseconds length);
  forms::AppSink* sink_ = nullptr;
  std::optional<Millis> wakeup_;
  std::deque<std::function<void()>> script_;
  std::deque<std::string> choices_;
  std::deque<std::function<void()>> whileMenu_;
  forms::Generator generator_;
};

}  // namespace sim
