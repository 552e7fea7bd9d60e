/*
 * Installs one application-wide native event filter that records the window and device-pixel
 * position of each X button press or release, core or XInput 2, before Qt rounds it; LastButtonAt
 * reads that record back for one window. TrackButtons makes the filter only once, and until it
 * runs LastButtonAt gives nullopt.
 */
#include "qt/x11_buttons.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

namespace blrqt::x11 {
namespace {

class ButtonTracker final : public QAbstractNativeEventFilter {
 public:
  explicit ButtonTracker(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    // Extension major opcodes are never 0, so 0 marks XInput as absent and the generic-event
    // branch is skipped.
    xinput_ = xi && xi->present ? xi->major_opcode : 0;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit only marks events sent by another client; masking it lets those count too.
    const std::uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
      // Press and release share one layout.
      const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(event);
      window = b->event;
      at = DevicePoint{b->event_x, b->event_y};
    } else if (kind == XCB_GE_GENERIC && xinput_) {
      // Qt takes the mouse through XInput 2 where the server has it.
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      if (ge->extension == xinput_ && (ge->event_type == XCB_INPUT_BUTTON_PRESS ||
                                       ge->event_type == XCB_INPUT_BUTTON_RELEASE)) {
        const auto* b = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
        window = b->event;
        // Shifting drops the fraction: 100.5, held as 100 * 65536 + 32768, becomes 100.
        at = DevicePoint{b->event_x >> 16, b->event_y >> 16};  // 16.16 fixed point
      }
    }
    return false;  // Qt handles the event as usual
  }
  WindowId window = 0;
  DevicePoint at;

 private:
  std::uint8_t xinput_ = 0;
};

ButtonTracker* g_buttons = nullptr;

}  // namespace

void TrackButtons() {
  xcb_connection_t* c = Connection();
  if (g_buttons || !c) return;
  g_buttons = new ButtonTracker(c);  // lives as long as the application
  QCoreApplication::instance()->installNativeEventFilter(g_buttons);
}

std::optional<DevicePoint> LastButtonAt(WindowId w) {
  // Nullopt when tracking never started or the latest event went to another window.
  if (!g_buttons || g_buttons->window != w) return std::nullopt;
  return g_buttons->at;
}

}  // namespace blrqt::x11
