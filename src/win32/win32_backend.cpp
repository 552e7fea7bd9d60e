#include "win32/win32_backend.h"

#include <algorithm>

#include "win32/gdi_canvas.h"
#include "win32/win32_menu.h"
#include "win32/win32_tray.h"
#include "win32/win32_window.h"

namespace blrwin {
namespace {

constexpr wchar_t kApplicationClass[] = L"BlatherbyApplication";
// The TTimers' timers, one after another from here; below are the trays' (Win32Tray).
constexpr UINT_PTR kFirstTimer = 0x100;

}  // namespace

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

Win32Backend::Win32Backend(HINSTANCE instance) : instance_(instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ApplicationProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconA(instance_, "MAINICON");
  wc.lpszClassName = kApplicationClass;
  RegisterClassExW(&wc);
  // A top-level window, not a message-only one: those hear no broadcasts, and the taskbar says
  // it has started again by one.
  CreateWindowExW(0, kApplicationClass, L"Blatherby", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                  instance_, this);
  taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
  Win32Window::RegisterFormClass(*this);
}

// The timers go with the application window.
Win32Backend::~Win32Backend() = default;

LRESULT CALLBACK Win32Backend::ApplicationProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return Dispatch<Win32Backend, &Win32Backend::app_, &Win32Backend::OnApplicationMessage>(
      hwnd, message, w, l);
}

LRESULT Win32Backend::OnApplicationMessage(UINT message, WPARAM w, LPARAM l) {
  if (message == Win32Tray::kCallbackMessage) {
    for (Win32Tray* tray : trays_) {
      if (tray->Id() == w) tray->OnCallback(static_cast<UINT>(l));
    }
    return 0;
  }
  if (message == taskbarCreated_ && taskbarCreated_ != 0) {
    // A new taskbar holds none of the icons of the last one.
    for (Win32Tray* tray : std::vector<Win32Tray*>(trays_)) tray->AddAgain();
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (wakeupArmed_ && w == timers_.front()) {
        WakeupTimerFired();
      } else {
        for (Win32Tray* tray : std::vector<Win32Tray*>(trays_)) tray->OnTimer(w);
      }
      return 0;  // a held timer that is not the wake-up has nothing to say
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing of the program holds up the end of a session
    case WM_ENDSESSION:
      if (w) SessionEnd();
      return 0;
    case WM_CLOSE:
      // A close request to the application window is one to the main window, the first made.
      if (!windows_.empty()) PostMessageW(windows_.front()->Handle(), WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(app_.get(), message, w, l);
}

void Win32Backend::SessionEnd() {
  // The process may be ended as soon as this returns: the icons go now, not on the way out.
  for (Win32Tray* tray : trays_) tray->SetVisible(false);
  if (!EndSession()) return;
  // An open menu ends its own loop; then the layer's loop wakes to see the end.
  EndMenu();
  PostMessageW(app_.get(), WM_NULL, 0, 0);
}

void Win32Backend::SetToolWindow(bool tool) {
  const LONG style = GetWindowLongA(app_.get(), GWL_EXSTYLE);
  const LONG wanted = tool ? (style | WS_EX_TOOLWINDOW) : (style & ~LONG{WS_EX_TOOLWINDOW});
  if (wanted != style) SetWindowLongA(app_.get(), GWL_EXSTYLE, wanted);
}

bool Win32Backend::Ours(HWND hwnd) const {
  DWORD process = 0;
  return hwnd && GetWindowThreadProcessId(hwnd, &process) && process == GetCurrentProcessId();
}

void Win32Backend::RemoveTray(Win32Tray* tray) {
  trays_.erase(std::remove(trays_.begin(), trays_.end(), tray), trays_.end());
}

void Win32Backend::RemoveWindow(Win32Window* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

HFONT Win32Backend::Font(const forms::TFont& font, int scale) {
  const int height = std::max(1, font.Height) * scale;
  const auto key = std::make_tuple(font.Name, height, font.Bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
  LOGFONTW lf{};
  lf.lfHeight = -height;  // negative: the character height, without leading
  lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = Wide(font.Name);
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return fonts_.emplace(key, FontHandle(CreateFontIndirectW(&lf))).first->second.get();
}

std::unique_ptr<forms::NativeWindow> Win32Backend::CreateWindow(forms::WindowSink& sink) {
  return std::make_unique<Win32Window>(*this, sink);
}

std::unique_ptr<forms::NativeTray> Win32Backend::CreateTray(forms::TraySink& sink) {
  return std::make_unique<Win32Tray>(*this, sink);
}

forms::TMenuItem* Win32Backend::PopupMenu(const forms::TMenuItem& root, forms::Point screen,
                                          forms::TPopupAlignment alignment) {
  // The window the menu is for when one of ours is in front, else the hidden application window:
  // a menu closes on a click elsewhere only when its owner is the foreground window.
  HWND front = GetForegroundWindow();
  HWND owner = Ours(front) && IsWindowVisible(front) ? front : app_.get();
  for (Win32Window* window : windows_) window->SetTooltipActive(false);
  forms::TMenuItem* chosen = TrackMenu(root, screen, alignment, owner);
  for (Win32Window* window : windows_) window->SetTooltipActive(true);
  return chosen;
}

void Win32Backend::ReleaseKeyboardFocus() {
  HWND front = GetForegroundWindow();
  if (front != app_.get() && Ours(front)) SetForegroundWindow(app_.get());
}

forms::Size Win32Backend::ScreenSize() {
  return forms::Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

forms::Point Win32Backend::CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return forms::Point{p.x, p.y};
}

forms::Size Win32Backend::TextExtent(const forms::TFont& font, std::string_view text) {
  const std::wstring wide = Wide(text);
  // Measured as the windows draw it, in device pixels, and given in the form's own: rounded up,
  // so that a label fitted to its text holds all of it at any scale.
  const int scale = ScaleForDpi(GetDpiForSystem());
  const WindowDc screen(nullptr);
  const HDC dc = screen.get();
  const Selection selected(dc, Font(font, scale));
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // A glyph that reaches past its advance (a script face's last stroke) is inside the box too.
  ABC last{};
  if (!wide.empty() && GetCharABCWidthsW(dc, wide.back(), wide.back(), &last) && last.abcC < 0)
    size.cx -= last.abcC;
  const auto logical = [scale](LONG device) {
    return static_cast<int>((std::max<LONG>(0, device) + scale - 1) / scale);
  };
  return forms::Size{logical(size.cx), logical(metrics.tmHeight)};
}

void Win32Backend::ShowMessage(std::string_view caption, std::string_view text) {
  // In front of the program's windows, though the main window stays on top of the others and
  // the box comes up where it is: owned by the active form, or else by the first one shown, as
  // a window of its own is always above them; by the application window when none is shown,
  // and on top of the others then too. Owned either way, so it has no taskbar button.
  const HWND active = GetActiveWindow();
  HWND owner = nullptr;
  for (const Win32Window* window : windows_) {
    const HWND hwnd = window->Handle();
    if (!IsWindowVisible(hwnd)) continue;
    if (hwnd == active || !owner) owner = hwnd;
  }
  MessageBoxW(owner ? owner : app_.get(), Wide(text).c_str(), Wide(caption).c_str(),
              MB_OK | MB_ICONERROR | MB_TOPMOST);
}

bool Win32Backend::ReserveTimer() {
  // Held, not running: it waits its longest until it carries the wake-up. The last one taken is
  // the first given back.
  const UINT_PTR id = kFirstTimer + timers_.size();
  if (!SetTimer(app_.get(), id, USER_TIMER_MAXIMUM, nullptr)) return false;
  timers_.push_back(id);
  return true;
}

void Win32Backend::ReleaseTimer() {
  if (timers_.empty()) return;
  KillTimer(app_.get(), timers_.back());
  timers_.pop_back();
  if (timers_.empty()) wakeupArmed_ = false;
}

void Win32Backend::ArmWakeupTimer(std::optional<forms::Millis> delay) {
  wakeupArmed_ = false;
  // Only a running TTimer falls due, and it holds a timer.
  if (timers_.empty()) return;
  // SetTimer's timers repeat: WakeupTimerFired stops it, or arms it again. Stopped, it is held
  // again at its longest.
  const auto ms =
      delay ? std::clamp<forms::Millis::rep>(delay->count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)
            : forms::Millis::rep{USER_TIMER_MAXIMUM};
  // A new time for a timer the window holds: no new one is asked of the system.
  const bool set = SetTimer(app_.get(), timers_.front(), static_cast<UINT>(ms), nullptr) != 0;
  wakeupArmed_ = set && delay.has_value();
}

void Win32Backend::ProcessEventsUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return;
    if (got == 0) {
      // Nothing of ours posts WM_QUIT: the system is ending the program. Loops further out see
      // it again.
      SessionEnd();
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace blrwin
