// A shared library opened the first time the program needs it, not as the program starts, and
// kept open from then on; its calls are looked up once, into a table of pointers.
#pragma once

namespace pulse {

// The library's handle, or nullptr when it cannot be opened.
void* OpenSharedLibrary(const char* soname);
// The call of that name in the library, or nullptr.
void* FindCall(void* library, const char* name);

}  // namespace pulse
