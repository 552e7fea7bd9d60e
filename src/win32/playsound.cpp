// On Windows the program's PlaySoundA is the system's own, from winmm: the same call with the
// same flags, played synchronously, the default sound for a name with no resource. The portable
// player in src/sound is not linked into the executable.
#include <cstdint>

#include "win32/windows_api.h"

// As sound/playsound.h declares it; that header's stand-in types cannot be seen beside
// windows.h's, so the declaration is repeated here.
bool PlaySoundA(const char* name, void* module, std::uint32_t flags);

bool PlaySoundA(const char* name, void* module, std::uint32_t flags) {
  return ::PlaySoundA(name, static_cast<HMODULE>(module), DWORD{flags}) != FALSE;
}
