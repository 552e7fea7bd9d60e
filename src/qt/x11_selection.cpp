/*
 * Follows who owns a per-screen manager selection: the constructor reads the current owner, then
 * the event filter takes new owners from MANAGER messages on the root and the owner's going from
 * its DestroyNotify, calling back with the owner or 0. The filter only watches and passes every
 * event on to Qt.
 */
#include "qt/x11_selection.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <string>

namespace blrqt::x11 {

SelectionWatch::SelectionWatch(const char* prefix, std::function<void(WindowId)> changed)
    : changed_(std::move(changed)),
      selection_(InternAtom((prefix + std::to_string(ScreenNumber())).c_str())),
      manager_(InternAtom("MANAGER")),
      root_(Root()) {
  // StructureNotify on the root is what brings the MANAGER client messages a new owner sends.
  SelectMore(root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  xcb_connection_t* c = Connection();
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
  Follow(owner ? owner->owner : 0);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

SelectionWatch::~SelectionWatch() {
  QCoreApplication::instance()->removeNativeEventFilter(this);
}

void SelectionWatch::Follow(WindowId owner) {
  // An owner already gone by the time it is seen is as good as none.
  owner_ = owner && SelectMore(owner, XCB_EVENT_MASK_STRUCTURE_NOTIFY) ? owner : 0;
}

bool SelectionWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (m->window == root_ && m->type == manager_ && m->format == 32 &&
          m->data.data32[1] == selection_) {
        Follow(m->data.data32[2]);
        changed_(owner_);
      }
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      // Only the followed owner's destruction counts; other windows' DestroyNotify pass by.
      if (owner_ && d->window == owner_) {
        owner_ = 0;
        changed_(0);
      }
      break;
    }
    default:
      break;
  }
  return false;
}

std::unique_ptr<SelectionWatch> WatchSelection(const char* prefix,
                                               std::function<void(WindowId)> changed) {
  if (!Available()) return nullptr;
  return std::make_unique<SelectionWatch>(prefix, std::move(changed));
}

}  // namespace blrqt::x11
