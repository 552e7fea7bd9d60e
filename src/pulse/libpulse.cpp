/*
 * Opens libpulse and fills its call table once, on the first call of either entry point; later
 * calls get the same table or nullptr.
 */
#include "pulse/libpulse.h"

#include "pulse/libpulse_opener.h"
#include "pulse/shared_library.h"

namespace pulse {

const LibPulse* OpenLibPulse() {
  // A function-local static is initialised once; concurrent first callers wait for it.
  static const LibPulse* const opened = []() -> const LibPulse* {
    void* library = OpenSharedLibrary("libpulse.so.0");
    if (!library) return nullptr;
    static LibPulse calls;
    bool complete = true;
#define BLR_LIBPULSE_FIND(name)                                                  \
  calls.name = reinterpret_cast<decltype(calls.name)>(FindCall(library, #name)); \
  complete = complete && calls.name != nullptr;
    BLR_LIBPULSE_CALLS(BLR_LIBPULSE_FIND)
#undef BLR_LIBPULSE_FIND
    return complete ? &calls : nullptr;
  }();
  return opened;
}

void OpenLibPulseNow() {
  OpenLibPulse();
}

}  // namespace pulse
