#include "forms/application.h"

#include <algorithm>

#include "forms/timer.h"
#include "forms/tray_icon.h"

namespace forms {

TApplication::TApplication(Backend& backend)
    : backend_(backend), handle_(reinterpret_cast<HWND>(this)) {
  backend_.SetAppSink(this);
}

TApplication::~TApplication() {
  forms_.clear();
  backend_.SetAppSink(nullptr);
}

void TApplication::Run() {
  MenusMayHaveChanged();
  backend_.ProcessEventsUntil([this] { return terminated_; });
}

void TApplication::Terminate() {
  terminated_ = true;
}

void TApplication::FocusEntered(TForm& form) {
  if (focused_ == &form) return;
  focused_ = &form;
  if (form.OnActivate) Dispatch([&form] { form.OnActivate(&form); });
}

void TApplication::BringToForeground(TForm& form) {
  if (form.Visible() && form.Native()) {
    form.Native()->Raise();
  } else if (focused_ != &form) {
    // A hidden form takes the focus too and the rule runs; a hidden window cannot hold the
    // keyboard focus, so the shown one that had it must let it go, or the user's next click
    // into it would bring no focus-in and the layer would keep a focus the desktop has not.
    backend_.ReleaseKeyboardFocus();
  }
  FocusEntered(form);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  if (terminated_) return;
  try {
    handler();
  } catch (const std::exception& e) {
    HandleException(e);
  }
  MenusMayHaveChanged();
}

void TApplication::MenusMayHaveChanged() {
  for (TTrayIcon* icon : trayIcons_) icon->MenuMayHaveChanged();
}

void TApplication::HandleException(const std::exception& e) {
  backend_.ShowMessage(Title, e.what());
}

bool TApplication::ToolWindows() const {
  return (exStyle_ & WS_EX_TOOLWINDOW) != 0;
}

void TApplication::NativeWakeup() {
  // Each due timer ticks once however many periods passed, and keeps its phase. Timers that fall
  // due again meanwhile wait for the next wake-up, behind the input that queued up.
  const Millis now = backend_.Now();
  std::vector<TTimer*> due;
  for (TTimer* t : timers_) {
    if (t->due_ && *t->due_ <= now) due.push_back(t);
  }
  std::sort(due.begin(), due.end(), [](TTimer* a, TTimer* b) { return *a->due_ < *b->due_; });
  for (TTimer* t : due) {
    if (!t->due_ || *t->due_ > now) continue;  // stopped or restarted by an earlier tick
    const Millis period(t->interval_);
    t->due_ = *t->due_ + period * ((now - *t->due_) / period + 1);
    TimerChanged();
    TNotifyEvent handler = t->onTimer_;
    Dispatch([&] { handler(t); });
  }
  TimerChanged();
}

void TApplication::NativeSessionEnd() {
  sessionEnded_ = true;
  Terminate();
}

void TApplication::TimerChanged() {
  std::optional<Millis> next;
  for (TTimer* t : timers_) {
    if (t->due_ && (!next || *t->due_ < *next)) next = t->due_;
  }
  backend_.SetWakeup(next);
}

}  // namespace forms
