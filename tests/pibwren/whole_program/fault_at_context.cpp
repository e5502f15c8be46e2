// Preloaded into the game by crash_box.sh's "early" case: a fault (SIGSEGV)
// on the way into SDL_GL_CreateContext, that is right after the OpenGL
// device has made the game's window and before the window has a context.
// It takes itself out of the environment as it loads, so that the crash box
// the fault handler starts runs without it.
#include <signal.h>
#include <stdlib.h>

extern "C" {

__attribute__((constructor)) static void leaveTheEnvironment() { ::unsetenv("LD_PRELOAD"); }

// SDL_GLContext SDL_GL_CreateContext(SDL_Window*): never returns, as the
// game's fault handler ends the process.
void* SDL_GL_CreateContext(void*) {
    ::raise(SIGSEGV);
    ::abort();
}

} // extern "C"
