// Loading SDL for the window display.
#include "display/sdl_api.h"

#include <dlfcn.h>

namespace display {

// Loads SDL2 at run time and hands out one shared table of its functions, usable only when every
// listed name was found.
const SdlApi* sdl_api(std::string* error) {
    static SdlApi api;
    static bool loaded = false;
    if (loaded) return &api;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = std::string("cannot load SDL2 (") + dlerror() + ")";
        return nullptr;
    }
    bool ok = true;
// A missing name does not stop the loop, but only the first one is reported.
#define TB_SDL_LOAD(name)                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "SDL_" #name)); \
    if (!api.name) {                                                           \
        if (error && ok) *error = "the SDL2 library lacks SDL_" #name;         \
        ok = false;                                                            \
    }
    TB_SDL_FUNCTIONS(TB_SDL_LOAD)
#undef TB_SDL_LOAD
    if (!ok) return nullptr;
    // Set only after full success, so a failed load is tried again on the next call.
    loaded = true;
    return &api;
}

}  // namespace display
