// SDL is loaded only when a window is opened: headless runs (tests,
// scripts) start without it and without the many libraries it brings.
#pragma once

#include <SDL.h>

#include <string>

namespace display {

// clang-format off
#define TB_SDL_FUNCTIONS(X)                                                                   \
    X(CloseAudioDevice) X(ConvertPixels) X(CreateSystemCursor) X(CreateWindow)                \
    X(DestroyWindow) X(FreeCursor) X(GetCurrentVideoDriver) X(GetError) X(GetModState)        \
    X(GetTicks64) X(GetWindowSurface) X(HideWindow) X(InitSubSystem) X(LockSurface)           \
    X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(QueueAudio) X(QuitSubSystem)        \
    X(RaiseWindow) X(SetCursor) X(SetHint) X(ShowWindow) X(StartTextInput) X(UnlockSurface)   \
    X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(WaitEventTimeout) X(getenv)
// clang-format on

struct SdlApi {
#define TB_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    TB_SDL_FUNCTIONS(TB_SDL_MEMBER)
#undef TB_SDL_MEMBER
};

// The functions of the SDL library, loaded at the first call; null with
// *error when the library or one of its functions cannot be had.
const SdlApi* sdl_api(std::string* error);

}  // namespace display
