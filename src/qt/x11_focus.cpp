/*
 * Clears the X keyboard focus through Qt's connection and flushes at once.
 */
#include "qt/x11_focus.h"

#include <xcb/xcb.h>

#include "qt/x11_connection.h"

namespace blrqt::x11 {

void DropInputFocus() {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace blrqt::x11
