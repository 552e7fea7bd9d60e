/*
 * Reads and writes the extended style held on the TApplication behind the handle; a write reaches
 * every form's native window at once.
 */
#include "forms/window_style.h"

#include "forms/application.h"

namespace forms {

LONG GetWindowLongA(HWND hwnd, int index) {
  auto* app = reinterpret_cast<TApplication*>(hwnd);
  if (!app || index != GWL_EXSTYLE) return 0;
  return app->exStyle_;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  auto* app = reinterpret_cast<TApplication*>(hwnd);
  if (!app || index != GWL_EXSTYLE) return 0;
  const LONG previous = app->exStyle_;
  app->exStyle_ = value;
  // Forms with no native window are skipped.
  for (auto& form : app->forms_) {
    if (form->Native()) form->Native()->SetSkipTaskbar(app->ToolWindows());
  }
  return previous;
}

}  // namespace forms
