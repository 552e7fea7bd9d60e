// TApplication: the program's application object: it makes the forms, runs the event loop,
// dispatches event handlers, keeps the activation rule and drives the timers.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/backend.h"
#include "forms/form.h"
#include "forms/window_style.h"

namespace forms {

class TTimer;
class TTrayIcon;

class TApplication : private AppSink {
 public:
  explicit TApplication(Backend& backend);
  ~TApplication() override;
  void Initialize() {}
  // Makes the form; the first one made becomes the main form, whose closing ends the program.
  template <class T>
  void CreateForm(T*& reference) {
    forms_.push_back(std::make_unique<T>(*this));
    reference = static_cast<T*>(forms_.back().get());
    if (!MainForm) MainForm = reference;
  }
  // Runs the event loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  bool SessionEnded() const { return sessionEnded_; }

  std::string Title;
  TForm* MainForm = nullptr;
  HWND Handle() const { return handle_; }
  Backend& Native() const { return backend_; }

  // The activation rule: the focused form changes only when the keyboard focus enters a form that
  // is not the focused one (the new one then gets its activation event), or by modal showing.
  TForm* FocusedForm() const { return focused_; }
  void FocusEntered(TForm& form);
  // Makes the form the foreground window (the tray icon does this before its menu opens).
  void BringToForeground(TForm& form);

  // Runs an event handler. An Exception raised in it is reported in a message box captioned with
  // the title and goes no further: the command fails, the program goes on. Afterwards the tray
  // icons tell their hosts of any change the handler made to their menus. Once the application is
  // terminated nothing runs: input that was queued behind the end (or the session's end) is
  // dropped, so that it opens no menu and plays no clip while the program should be leaving.
  void Dispatch(const std::function<void()>& handler);

  // A popup menu is open (its loop runs): another one asked for meanwhile is not opened, and what
  // the tray's hosts ask is dropped, since it would run inside that menu's loop.
  bool MenuOpen() const { return menuOpen_; }

  // The program's random numbers, from the backend's generator: Randomize seeds it, Random draws
  // uniformly over 0 .. range - 1 (0 for a range <= 0).
  void Randomize(std::uint32_t seed) { backend_.Randomize(seed); }
  int Random(int range) { return range > 0 ? backend_.Random(range) : 0; }

  // Whether windows get the tool-window style (set through SetWindowLongA).
  bool ToolWindows() const;

 private:
  friend class TTimer;
  friend class TTrayIcon;
  friend class TPopupMenu;
  friend class TForm;
  friend LONG GetWindowLongA(HWND, int);
  friend LONG SetWindowLongA(HWND, int, LONG);
  void NativeWakeup() override;
  void NativeSessionEnd() override;
  void TimerChanged();
  void HandleException(const std::exception& e);
  void SetFocusedSilently(TForm* form) { focused_ = form; }
  // Before waiting and after every handler: menus shown by tray hosts follow the items.
  void MenusMayHaveChanged();

  Backend& backend_;
  HWND handle_;
  LONG exStyle_ = 0;
  bool terminated_ = false;
  bool sessionEnded_ = false;
  bool menuOpen_ = false;
  TForm* focused_ = nullptr;
  std::vector<TTimer*> timers_;
  std::vector<TTrayIcon*> trayIcons_;
  std::vector<std::unique_ptr<TForm>> forms_;
};

}  // namespace forms
