/*
 * Stands in for the native window, tray, menu and timer layer in tests: windows rasterise draw
 * calls into a pixel buffer, and windows and the tray report what they do into a shared log. The
 * backend owns a virtual clock that clip plays and delivered wakeups move forward.
 * ProcessEventsUntil runs queued script inputs or a due wakeup until its condition holds, and
 * popup menus are answered from queues a test fills beforehand.
 */
#include "sim/sim_backend.h"

#include <algorithm>

#include "resources/resources.h"

namespace sim {

using forms::Color;
using forms::Point;
using forms::Rect;
using forms::Size;

namespace {

// Text metrics: every character is as wide, so a test can work out any extent.
Size Extent(const forms::TFont& font, std::string_view text) {
  // Each character is Height / 2 + 1 wide and the line Height + 2 tall: a font 12 high gives "abc"
  // 21 by 14.
  return Size{static_cast<int>(text.size()) * (font.Height / 2 + 1), font.Height + 2};
}

// Rasterises into the window's pixels and keeps the list of operations.
class SimCanvas : public forms::Canvas {
 public:
  SimCanvas(SimWindow& w, std::vector<DrawOp>& ops) : w_(w), ops_(ops) {
    // The clip starts as the whole client area and SetClip cuts any new one to it, which keeps
    // Set's index inside the pixel buffer.
    clip_ = Rect{0, 0, w.client.width, w.client.height};
  }
  void SetClip(const Rect& clip) override {
    clip_ = clip.Intersected(Rect{0, 0, w_.client.width, w_.client.height});
  }
  void FillRect(const Rect& r, Color c) override {
    ops_.push_back(DrawOp{DrawOp::kFill, clip_, r, nullptr, {}});
    const Rect area = r.Intersected(clip_);
    for (int y = area.top; y < area.bottom(); ++y)
      for (int x = area.left; x < area.right(); ++x) Set(x, y, c);
  }
  void DrawBitmap(Point at, const forms::Bitmap& b) override {
    ops_.push_back(DrawOp{DrawOp::kBitmap, clip_, Rect{at.x, at.y, b.width, b.height}, &b, {}});
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (clip_.Contains(Point{at.x + x, at.y + y})) Set(at.x + x, at.y + y, b.at(x, y));
  }
  void DrawText(Point at, std::string_view text, const forms::TFont& font) override {
    const Size size = Extent(font, text);
    ops_.push_back(DrawOp{DrawOp::kText, clip_, Rect{at.x, at.y, size.width, size.height}, nullptr,
                          std::string(text)});
  }

 private:
  void Set(int x, int y, Color c) {
    w_.pixels[static_cast<std::size_t>(y * w_.client.width + x)] = c;
  }
  SimWindow& w_;
  std::vector<DrawOp>& ops_;
  Rect clip_;
};

}  // namespace

// ---- SimWindow ----

SimWindow::~SimWindow() {
  if (backend_.keyboardFocus == this) backend_.keyboardFocus = nullptr;
}

void SimWindow::SetClientSize(Size size) {
  client = size;
  pixels.assign(static_cast<std::size_t>(size.width * size.height), 0);
}

Size SimWindow::OuterSize() {
  // The frame adds a border on each side and the caption on top: 2 * kBorder wider, kCaption + 2 *
  // kBorder higher.
  return Size{client.width + 2 * kBorder, client.height + kCaption + 2 * kBorder};
}

void SimWindow::ShowAt(Point outerTopLeft) {
  position = outerTopLeft;
  Show();
}

void SimWindow::Show() {
  // A show without skipTaskbar clears skipTaskbarAtEveryMap, so it can stay set only while every
  // show so far had skipTaskbar.
  if (!skipTaskbar) skipTaskbarAtEveryMap = false;
  mapped = true;
  ++maps;
  // Each show gives this window keyboard focus, taking it from any other.
  backend_.keyboardFocus = this;
  backend_.Note("show " + caption);
}

void SimWindow::Hide() {
  mapped = false;
  if (backend_.keyboardFocus == this) backend_.keyboardFocus = nullptr;
  backend_.Note("hide " + caption);
}

void SimWindow::Raise() {
  backend_.Note("raise " + caption);
}

void SimWindow::RepaintNow() {
  // An unmapped window is not painted and keeps the operations of its last paint.
  if (!mapped) return;
  ops.clear();
  SimCanvas canvas(*this, ops);
  sink_.NativePaint(canvas);
  ++paints;
  backend_.Note("paint " + caption);
}

Point SimWindow::ClientToScreen(Point p) {
  // position is the outer top-left, so the client origin lies kBorder to the right and kBorder +
  // kCaption down.
  return Point{position.x + kBorder + p.x, position.y + kBorder + kCaption + p.y};
}

Color SimWindow::PixelAt(int x, int y) const {
  return pixels.at(static_cast<std::size_t>(y * client.width + x));
}

SimTray::~SimTray() {
  if (alive) *alive = false;
}

void SimTray::SetVisible(bool v) {
  visible = v;
  if (!v) {
    placed = false;
    return;
  }
  // The sink hears of placing only when a tray host exists and the tray is not placed yet; hiding
  // resets placed, so the next show reports it again.
  if (backend_.trayHost && !placed) {
    placed = true;
    sink_.NativeTrayPlaced(true);
  }
}

void SimTray::SetMenu(const forms::TMenuItem* root) {
  menu = root;
  MenuChanged();
}

void SimTray::MenuChanged() {
  exported = menu ? ShownItems(*menu) : std::vector<ShownItem>{};
}

// ---- What the tests read ----

void PrintTo(const ShownItem& item, std::ostream* os) {
  *os << item.name << (item.checked ? " checked" : " unchecked")
      << (item.enabled ? " enabled" : " greyed");
}

std::vector<ShownItem> ShownItems(const forms::TMenuItem& root) {
  std::vector<ShownItem> items;
  // Depth first, each item followed by its descendants; the root itself is not listed.
  std::function<void(const forms::TMenuItem&)> walk = [&](const forms::TMenuItem& item) {
    for (const auto& child : item.Items()) {
      items.push_back(ShownItem{child->Name(), child->Checked(), child->Enabled});
      walk(*child);
    }
  };
  walk(root);
  return items;
}

std::optional<ShownItem> MenuShown::Item(std::string_view name) const {
  for (const ShownItem& item : items)
    if (item.name == name) return item;
  return std::nullopt;
}

// ---- SimBackend ----

SimBackend::SimBackend() {
  snd::SetAudioOut(&audio);
}

SimBackend::~SimBackend() {
  // Cleared only if still this backend's output, so an output set since is kept.
  if (snd::CurrentAudioOut() == &audio) snd::SetAudioOut(nullptr);
}

std::unique_ptr<forms::NativeWindow> SimBackend::CreateWindow(forms::WindowSink& sink) {
  auto w = std::make_unique<SimWindow>(*this, sink);
  windows.push_back(w.get());
  return w;
}

std::unique_ptr<forms::NativeTray> SimBackend::CreateTray(forms::TraySink& sink) {
  if (noTray) return nullptr;
  auto t = std::make_unique<SimTray>(*this, sink);
  tray = t.get();
  Note("tray placed");
  return t;
}

forms::TMenuItem* SimBackend::PopupMenu(const forms::TMenuItem& root, Point at,
                                        forms::TPopupAlignment alignment) {
  menus.push_back(MenuShown{Now(), at, alignment, ShownItems(root)});
  Note("menu");
  // One queued input runs while the menu is open, after the menu was recorded and before a choice
  // is taken.
  if (!whileMenu_.empty()) {
    auto input = std::move(whileMenu_.front());
    whileMenu_.pop_front();
    input();
  }
  // No queued choice, or an empty name, answers as a dismissed menu: nullptr.
  if (choices_.empty()) return nullptr;
  const std::string name = choices_.front();
  choices_.pop_front();
  if (name.empty()) return nullptr;
  forms::TMenuItem* item = const_cast<forms::TMenuItem&>(root).Find(name);
  // A name the menu lacks is a test error, not a dismissal.
  if (!item) throw std::logic_error("no menu item " + name);
  return item;
}

Size SimBackend::TextExtent(const forms::TFont& font, std::string_view text) {
  return Extent(font, text);
}

void SimBackend::ShowMessage(std::string_view caption, std::string_view text) {
  messages.push_back(std::string(caption) + ": " + std::string(text));
  Note("message " + messages.back());
}

Millis SimBackend::Now() {
  return std::chrono::duration_cast<Millis>(clock);
}

int SimBackend::Random(int range) {
  // A dictated draw wins; Next has recorded the range either way.
  if (const std::optional<int> dictated = draws.Next(range)) return *dictated;
  return generator_.Draw(range);
}

bool SimBackend::ReserveTimer() {
  // With failTimers every reservation fails and none is counted.
  if (failTimers) return false;
  ++timersInUse;
  return true;
}

void SimBackend::ClipPlayed(std::chrono::microseconds length) {
  // Names the clip from the latest recorded play, so this must follow SimAudioOut::Play recording
  // it; samples from no resource are named "?".
  const auto source = audio.plays.back().Source();
  plays.push_back(sim::Played{Now(), source ? std::string(source->name) : "?",
                              std::chrono::duration_cast<Millis>(length)});
  Note("play " + plays.back().name);
  // The play is logged at its start time, then the clock moves past it.
  clock += length;
}

void SimBackend::Note(std::string what) {
  log.push_back(Event{Now(), std::move(what)});
}

std::vector<std::string> SimBackend::Log(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const Event& e : log)
    if (e.what.starts_with(prefix)) out.push_back(e.what);
  return out;
}

void SimBackend::Deliver(Millis upTo) {
  // Loops because NativeWakeup may set a wakeup that is also due: with one at 10 and upTo 30, the
  // clock goes to 10 and the sink wakes; a new one at 25 is delivered too, one at 40 is left.
  while (wakeup_ && *wakeup_ <= upTo) {
    if (clock < *wakeup_) clock = *wakeup_;
    wakeup_.reset();
    if (sink_) sink_->NativeWakeup();
  }
}

void SimBackend::Advance(Millis d) {
  AdvanceTo(Now() + d);
}

void SimBackend::AdvanceTo(Millis t) {
  Deliver(t);
  // Delivers everything due first; the clock ends at t unless work during a wakeup, such as a
  // clip, took it further.
  if (clock < t) clock = t;
}

void SimBackend::ProcessEventsUntil(const std::function<bool()>& done) {
  // Script inputs run before due wakeups; the clock is never moved forward here, so an idle run
  // throws Stalled instead of waiting.
  while (!done()) {
    if (!script_.empty()) {
      auto input = std::move(script_.front());
      script_.pop_front();
      input();
    } else if (wakeup_ && *wakeup_ <= Now()) {
      Deliver(Now());
    } else {
      throw Stalled();
    }
  }
}

void SimBackend::LeftClick(forms::NativeWindow* w, Point p) {
  auto& s = Of(w).sink();
  s.NativeMouseDown(forms::TMouseButton::mbLeft, p);
  s.NativeMouseUp(forms::TMouseButton::mbLeft, p);
}

// The sequence the desktop delivers: press, release, double-click, release.
void SimBackend::DoubleClick(forms::NativeWindow* w, Point p) {
  auto& s = Of(w).sink();
  s.NativeMouseDown(forms::TMouseButton::mbLeft, p);
  s.NativeMouseUp(forms::TMouseButton::mbLeft, p);
  s.NativeDoubleClick(forms::TMouseButton::mbLeft, p);
  s.NativeMouseUp(forms::TMouseButton::mbLeft, p);
}

void SimBackend::RightClick(forms::NativeWindow* w, Point p) {
  auto& s = Of(w).sink();
  // The cursor is set to the click's screen position before the sink handles the press.
  cursor = Of(w).ClientToScreen(p);
  s.NativeMouseDown(forms::TMouseButton::mbRight, p);
  s.NativeMouseUp(forms::TMouseButton::mbRight, p);
}

void SimBackend::ContextKey(forms::NativeWindow* w, forms::TShiftState shift) {
  Of(w).sink().NativeContextKey(shift);
}

void SimBackend::CloseRequest(forms::NativeWindow* w) {
  Of(w).sink().NativeCloseRequest();
}

void SimBackend::Minimize(forms::NativeWindow* w) {
  Of(w).sink().NativeMinimized();
}

void SimBackend::FocusIn(forms::NativeWindow* w) {
  Of(w).sink().NativeFocusIn();
}

void SimBackend::ClickFrame(forms::NativeWindow* w) {
  SimWindow& window = Of(w);
  // Only a mapped window without focus takes it, so a second click sends no second FocusIn.
  if (!window.mapped || keyboardFocus == &window) return;
  keyboardFocus = &window;
  window.sink().NativeFocusIn();
}

void SimBackend::ReleaseKeyboardFocus() {
  if (!keyboardFocus) return;
  keyboardFocus = nullptr;
  Note("release focus");
}

void SimBackend::Tray(forms::TrayAction action) {
  if (!tray) throw std::logic_error("no tray icon");
  tray->sink().NativeTrayMouse(action);
}

void SimBackend::TrayPlaced(bool placed) {
  if (!tray) throw std::logic_error("no tray icon");
  // placed changes before the sink hears of it, so the sink reads the new value.
  tray->placed = placed;
  Note(placed ? "tray taken" : "tray lost");
  tray->sink().NativeTrayPlaced(placed);
}

void SimBackend::TrayMenuOpening() {
  if (!tray) throw std::logic_error("no tray icon");
  tray->sink().NativeTrayMenuOpening();
}

void SimBackend::TrayMenuAt(Point screen) {
  if (!tray) throw std::logic_error("no tray icon");
  tray->sink().NativeTrayMenuAt(screen);
}

void SimBackend::TrayMenuChosen(const forms::TMenuItem& item) {
  if (!tray) throw std::logic_error("no tray icon");
  tray->sink().NativeTrayMenuChosen(item);
}

void SimBackend::SessionEnd() {
  if (sink_) sink_->NativeSessionEnd();
}

SimWindow& SimBackend::Of(forms::NativeWindow* w) {
  auto* s = dynamic_cast<SimWindow*>(w);
  if (!s) throw std::logic_error("not a simulated window");
  return *s;
}

}  // namespace sim
