#pragma once
// What the frame host needs of the window beyond the public interface.
#include "platform/host/Window.h"

namespace platform::host {

Window* createWindowWithHandler(MessageHandler base, s32 width, s32 height, s32 x, s32 y);
void attachSdlWindow(Window* window, SDL_Window* sdl);

} // namespace platform::host
