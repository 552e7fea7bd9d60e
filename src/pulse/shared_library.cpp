#include "pulse/shared_library.h"

#include <dlfcn.h>

namespace pulse {

void* OpenSharedLibrary(const char* soname) {
  // Bound at once, as the executable is: a missing call shows here, not in the middle of a clip.
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* FindCall(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

}  // namespace pulse
