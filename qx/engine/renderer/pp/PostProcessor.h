#pragma once
// The renderer's post-processor: redirects each viewport into off-screen
// targets for the game's full-screen effects and copies the result to the
// back buffer through an output filter.
//
// For now an inactive stand-in with the calls the renderer makes: it never
// initialises, so every viewport draws straight to the back buffer.
#include "qx/code/Types.h"

namespace qx::engine::renderer::pp {

class PostProcessor {
public:
    PostProcessor() = default;

    // Needs pixel shader 2.0 on the current device.
    bool isSupported() const;
    bool isInitialised() const { return initialised; }

    // Renderer::beginViewport / endViewport.
    void begin();
    void end();
    // Device reset: recreates the targets that depend on the screen.
    void recreateTargets();
    // Gives the renderer's clear colour to every existing target.
    void setClearColor();
    // Device lost: releases the saved back-buffer and depth surfaces.
    void releaseSavedSurfaces();

    // Set by the game after a successful init, cleared to switch off.
    bool active = false;

private:
    bool initialised = false;
};

} // namespace qx::engine::renderer::pp
