/*
 * Looks up libasound's calls once, on the first call, and keeps the result for every later one.
 */
#include "pulse/libasound.h"

#include "pulse/shared_library.h"

namespace pulse {

const LibAsound* OpenLibAsound() {
  static const LibAsound* const opened = []() -> const LibAsound* {
    void* library = OpenSharedLibrary("libasound.so.2");
    if (!library) return nullptr;
    static LibAsound calls;
    // One missing call makes the whole result nullptr, so a caller is never handed a table with a
    // null entry.
    bool complete = true;
#define BLR_LIBASOUND_FIND(name)                                                 \
  calls.name = reinterpret_cast<decltype(calls.name)>(FindCall(library, #name)); \
  complete = complete && calls.name != nullptr;
    BLR_LIBASOUND_CALLS(BLR_LIBASOUND_FIND)
#undef BLR_LIBASOUND_FIND
    return complete ? &calls : nullptr;
  }();
  return opened;
}

}  // namespace pulse
