#include "win32/win32_window.h"

#include <algorithm>
#include <optional>

#include "win32/gdi_canvas.h"
#include "win32/win32_backend.h"

namespace blrwin {
namespace {

constexpr wchar_t kFormClass[] = L"BlatherbyForm";

std::optional<forms::TMouseButton> ButtonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return forms::TMouseButton::mbLeft;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return forms::TMouseButton::mbRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return forms::TMouseButton::mbMiddle;
    default:
      return std::nullopt;
  }
}

bool KeyDown(int key) {
  return (GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

void Win32Window::RegisterFormClass(Win32Backend& backend) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.hInstance = backend.Instance();
  // The window's icon is the program's, though no caption shows it.
  wc.hIcon = LoadIconA(backend.Instance(), "MAINICON");
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
}

Win32Window::Win32Window(Win32Backend& backend, forms::WindowSink& sink)
    : backend_(backend), sink_(sink) {
  // Owned by the application window: an owned window has no taskbar button of its own.
  CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED | WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT, 0,
                  0, backend_.ApplicationWindow(), nullptr, backend_.Instance(), this);
  if (const UINT dpi = hwnd_ ? GetDpiForWindow(hwnd_.get()) : 0) dpi_ = dpi;
  scale_ = ScaleForDpi(dpi_);
  backend_.AddWindow(this);
}

Win32Window::~Win32Window() {
  backend_.RemoveWindow(this);
}

LRESULT CALLBACK Win32Window::Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  return Dispatch<Win32Window, &Win32Window::hwnd_, &Win32Window::OnMessage>(hwnd, message, w, l);
}

LRESULT Win32Window::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_GETMINMAXINFO:
      // The size the form asked for, however small: the system would widen a window narrower
      // than its minimum (SM_CXMINTRACK), which a large caption font makes wider than the form.
      if (client_.width > 0 && client_.height > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        const SIZE outer = OuterFor(client_);
        info->ptMinTrackSize = info->ptMaxTrackSize = POINT{outer.cx, outer.cy};
        return 0;
      }
      break;
    case WM_DPICHANGED:
      DpiChanged(HIWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Held, so that a release beside the window is seen there, not lost.
      if (captured_++ == 0) SetCapture(hwnd_.get());
      sink_.NativeMouseDown(*ButtonOf(message), FromDevice(l));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (captured_ > 0 && --captured_ == 0) ReleaseCapture();
      sink_.NativeMouseUp(*ButtonOf(message), FromDevice(l));
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      if (captured_++ == 0) SetCapture(hwnd_.get());
      sink_.NativeDoubleClick(*ButtonOf(message), FromDevice(l));
      return 0;
    case WM_CAPTURECHANGED:
      captured_ = 0;
      return 0;
    case WM_CONTEXTMENU:
      // From the keyboard (the menu key, Shift+F10) it comes at (-1, -1); the mouse's right
      // button opens the menu on its release, which the form handles itself.
      if (l == -1) {
        sink_.NativeContextKey(
            forms::TShiftState{KeyDown(VK_SHIFT), KeyDown(VK_CONTROL), KeyDown(VK_MENU)});
      }
      return 0;
    case WM_CLOSE:
      // What a close means is the form's business: the window is never destroyed by it.
      sink_.NativeCloseRequest();
      return 0;
    case WM_SIZE:
      // Minimized by the system's own means (another program's SC_MINIMIZE, a shell shortcut):
      // the form hides the window in answer.
      if (w == SIZE_MINIMIZED) sink_.NativeMinimized();
      break;
    case WM_ACTIVATE:
      if (LOWORD(w) != WA_INACTIVE && !holdActivation_) sink_.NativeFocusIn();
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_.get(), message, w, l);
}

forms::Point Win32Window::FromDevice(LPARAM l) const {
  // Signed: with the mouse captured, a release beside the window comes with negative points.
  const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
  return forms::Point{forms::FloorDiv(x, scale_), forms::FloorDiv(y, scale_)};
}

void Win32Window::Paint() {
  const PaintDc dc(hwnd_.get());
  // All of the client area, which may be more than the form asked for.
  RECT area{};
  GetClientRect(hwnd_.get(), &area);
  const forms::Size device{std::max(1, static_cast<int>(area.right)),
                           std::max(1, static_cast<int>(area.bottom))};
  // Painted off the screen and put there whole, so no half-drawn picture is ever seen.
  const MemoryDc memory(CreateCompatibleDC(dc.get()));
  const BitmapHandle buffer(CreateCompatibleBitmap(dc.get(), device.width, device.height));
  const Selection selected(memory.get(), buffer.get());
  {
    GdiCanvas canvas(backend_, memory.get(), scale_, client_, device);
    sink_.NativePaint(canvas);
  }
  SelectClipRgn(memory.get(), nullptr);
  BitBlt(dc.get(), 0, 0, device.width, device.height, memory.get(), 0, 0, SRCCOPY);
}

void Win32Window::DpiChanged(UINT dpi, const RECT& suggested) {
  // Moved to a screen of another density, or the density changed: the window keeps the place
  // the system suggests and takes the size of the new whole-number scale, which the suggested
  // one (scaled by the ratio of the dpis) is not.
  dpi_ = dpi;
  scale_ = ScaleForDpi(dpi_);
  const SIZE outer = OuterFor(client_);
  SetWindowPos(hwnd_.get(), nullptr, suggested.left, suggested.top, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_.get(), nullptr, FALSE);
}

void Win32Window::SetCaption(std::string_view caption) {
  SetWindowTextW(hwnd_.get(), Wide(caption).c_str());
}

void Win32Window::ApplyFrame() {
  LONG style = WS_OVERLAPPED | WS_CAPTION;
  if (frame_.captionButtons) style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const LONG visible = GetWindowLongW(hwnd_.get(), GWL_STYLE) & WS_VISIBLE;
  SetWindowLongW(hwnd_.get(), GWL_STYLE, style | visible);
  LONG ex = GetWindowLongW(hwnd_.get(), GWL_EXSTYLE) & WS_EX_TOPMOST;
  if (frame_.dialog) ex |= WS_EX_DLGMODALFRAME;
  // An owned window gets a taskbar button only when it asks for one.
  if (!skipTaskbar_) ex |= WS_EX_APPWINDOW;
  SetWindowLongW(hwnd_.get(), GWL_EXSTYLE, ex);
  SetClientSize(client_);
}

SIZE Win32Window::OuterFor(forms::Size client) const {
  RECT r{0, 0, client.width * scale_, client.height * scale_};
  AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongW(hwnd_.get(), GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(hwnd_.get(), GWL_EXSTYLE)), dpi_);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void Win32Window::SetClientSize(forms::Size size) {
  client_ = size;
  const SIZE outer = OuterFor(size);
  SetWindowPos(hwnd_.get(), nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Win32Window::SetFrame(forms::WindowFrame frame) {
  frame_ = frame;
  ApplyFrame();
}

void Win32Window::SetStayOnTop(bool onTop) {
  onTop_ = onTop;
  if (IsWindowVisible(hwnd_.get())) ApplyStacking(onTop_);
}

void Win32Window::ApplyStacking(bool onTop) {
  // In place: the window keeps its handle, its place and its picture.
  SetWindowPos(hwnd_.get(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Window::SetSkipTaskbar(bool skip) {
  backend_.SetToolWindow(skip);
  if (skip == skipTaskbar_) return;
  skipTaskbar_ = skip;
  ApplyFrame();
}

void Win32Window::SetTooltip(std::string_view text) {
  tip_ = Wide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_.get();
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_.get());
  if (tooltip_) {
    SendMessageW(tooltip_.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (!tip_.empty()) {
    // Shown over an inactive window too.
    tooltip_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_.get(),
                                   nullptr, backend_.Instance(), nullptr));
  }
  if (!tooltip_ || tip_.empty()) return;
  tool.lpszText = tip_.data();
  SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32Window::SetTooltipActive(bool active) {
  if (tooltip_) SendMessageW(tooltip_.get(), TTM_ACTIVATE, active, 0);
}

forms::Size Win32Window::OuterSize() {
  RECT r{};
  GetWindowRect(hwnd_.get(), &r);
  return forms::Size{r.right - r.left, r.bottom - r.top};
}

void Win32Window::ShowAt(forms::Point outerTopLeft) {
  SetWindowPos(hwnd_.get(), nullptr, outerTopLeft.x, outerTopLeft.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Map();
}

void Win32Window::Show() {
  Map();
}

void Win32Window::Map() {
  // The form reports the focus it takes by being shown itself; the activation the system sends
  // meanwhile is not passed on.
  holdActivation_ = true;
  // A window minimized before the form hid it comes back in its normal size.
  ShowWindow(hwnd_.get(), IsIconic(hwnd_.get()) ? SW_RESTORE : SW_SHOW);
  // On top only once mapped, and never while hidden: a window manager that finds a window above
  // the others as it maps it (icewm) reports its place a title bar too low, and Wine then takes
  // every click for a place beside the one under the pointer.
  if (onTop_) ApplyStacking(true);
  SetForegroundWindow(hwnd_.get());
  holdActivation_ = false;
  UpdateWindow(hwnd_.get());
}

void Win32Window::Hide() {
  ShowWindow(hwnd_.get(), SW_HIDE);
  if (onTop_) ApplyStacking(false);
}

void Win32Window::Raise() {
  if (!IsWindowVisible(hwnd_.get())) return;
  SetForegroundWindow(hwnd_.get());
}

void Win32Window::RepaintNow() {
  if (!IsWindowVisible(hwnd_.get())) return;
  // A clip may hold the thread next, and a tip shown now would stay over the picture as long.
  if (tooltip_) SendMessageW(tooltip_.get(), TTM_POP, 0, 0);
  RedrawWindow(hwnd_.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  GdiFlush();
}

forms::Point Win32Window::ClientToScreen(forms::Point client) {
  POINT p{client.x * scale_, client.y * scale_};
  ::ClientToScreen(hwnd_.get(), &p);
  return forms::Point{p.x, p.y};
}

}  // namespace blrwin
