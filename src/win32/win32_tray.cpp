#include "win32/win32_tray.h"

#include <algorithm>
#include <cstring>

#include "resources/bytes.h"
#include "win32/win32_backend.h"

namespace blrwin {

IconHandle IconFromIco(std::span<const std::byte> icoFile, int width, int height) {
  // ICONDIR: reserved, type 1, count; then 16-byte entries, the last two fields the image's size
  // and offset. The image nearest the size asked for in width wins.
  const auto type = res::LittleEndianAt<2>(icoFile, 2);
  const auto count = res::LittleEndianAt<2>(icoFile, 4);
  if (type != 1 || !count) return {};
  std::span<const std::byte> best;
  int bestDistance = 0;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const auto w = res::LittleEndianAt<1>(icoFile, entry);
    const auto size = res::LittleEndianAt<4>(icoFile, entry + 8);
    const auto offset = res::LittleEndianAt<4>(icoFile, entry + 12);
    if (!w || !size || !offset || *offset > icoFile.size() || icoFile.size() - *offset < *size)
      continue;
    const int distance = std::abs((*w == 0 ? 256 : *w) - (width > 0 ? width : 32));
    if (best.empty() || distance < bestDistance) {
      best = icoFile.subspan(*offset, *size);
      bestDistance = distance;
    }
  }
  if (best.empty()) return {};
  // The call takes the bytes as writable though it only reads them.
  auto* bits = reinterpret_cast<PBYTE>(const_cast<std::byte*>(best.data()));
  return IconHandle(CreateIconFromResourceEx(bits, static_cast<DWORD>(best.size()), TRUE,
                                             0x00030000, width, height, LR_DEFAULTCOLOR));
}

Win32Tray::Win32Tray(Win32Backend& backend, forms::TraySink& sink)
    : backend_(backend), sink_(sink) {
  static UINT nextId = 1;
  data_.cbSize = sizeof data_;
  data_.hWnd = backend_.ApplicationWindow();
  data_.uID = nextId++;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kCallbackMessage;
  backend_.AddTray(this);
}

Win32Tray::~Win32Tray() {
  SetVisible(false);
  backend_.RemoveTray(this);
}

void Win32Tray::SetIcon(std::span<const std::byte> icoFile) {
  // The file is the executable's own icon, which the shell's call scales to the size the
  // notification area has at its dpi, down from the larger image; the file is read only when
  // that fails.
  HICON metric = nullptr;
  IconHandle icon;
  if (LoadIconMetric(backend_.Instance(), L"MAINICON", LIM_SMALL, &metric) == S_OK)
    icon.reset(metric);
  else
    icon = IconFromIco(icoFile, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  data_.hIcon = icon.get();
  if (added_) Shell_NotifyIconA(NIM_MODIFY, &data_);
  // The shell has its own copy now: the one it showed before may go.
  icon_ = std::move(icon);
}

void Win32Tray::SetTip(std::string_view tip) {
  const std::size_t n = std::min(tip.size(), sizeof data_.szTip - 1);
  std::memcpy(data_.szTip, tip.data(), n);
  data_.szTip[n] = '\0';
  if (added_) Shell_NotifyIconA(NIM_MODIFY, &data_);
}

void Win32Tray::SetVisible(bool visible) {
  visible_ = visible;
  if (visible) {
    Add();
    return;
  }
  StopRetrying();
  if (added_) {
    Shell_NotifyIconA(NIM_DELETE, &data_);
    added_ = false;
  }
}

void Win32Tray::Add() {
  if (added_) Shell_NotifyIconA(NIM_DELETE, &data_);
  added_ = Shell_NotifyIconA(NIM_ADD, &data_) != FALSE;
  if (added_) {
    StopRetrying();
  } else if (!retrying_) {
    // Fails while there is no taskbar, and also while one that has started (TaskbarCreated
    // came) does not answer yet, as at log-on: tried again until it takes.
    retrying_ = SetTimer(backend_.ApplicationWindow(), RetryTimer(), kRetryMs, nullptr) != 0;
  }
  sink_.NativeTrayPlaced(added_);
}

void Win32Tray::OnTimer(UINT_PTR id) {
  if (id != RetryTimer() || !retrying_) return;
  if (!visible_) return StopRetrying();
  Add();
}

void Win32Tray::StopRetrying() {
  if (!retrying_) return;
  KillTimer(backend_.ApplicationWindow(), RetryTimer());
  retrying_ = false;
}

void Win32Tray::AddAgain() {
  if (!visible_) return;
  added_ = false;
  Add();
}

void Win32Tray::OnCallback(UINT mouseMessage) {
  switch (mouseMessage) {
    case WM_RBUTTONDOWN:
      sink_.NativeTrayMouse(forms::TrayAction::RightPress);
      break;
    case WM_LBUTTONDOWN:
      sink_.NativeTrayMouse(forms::TrayAction::LeftPress);
      break;
    case WM_LBUTTONDBLCLK:
      sink_.NativeTrayMouse(forms::TrayAction::LeftDoubleClick);
      break;
    case WM_MOUSEMOVE:
      break;  // the shell sends these for as long as the pointer is over the icon
    default:
      sink_.NativeTrayMouse(forms::TrayAction::Other);
      break;
  }
}

}  // namespace blrwin
