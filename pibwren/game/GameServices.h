#pragma once
// The game's global services, made and freed in one place for the program,
// the headless driver, the tests and the benchmarks, so that what the player
// meets is what they run:
//
//   startServices(0);      // services, profile, particles and rumble ready
//   ... the level and the menu ...
//   applyVolumes();        // the profile's four category volumes
//   each frame: updateServices(dt); then the level's frame
//   destroyGlobals();      // everything, in the reverse order
//
// Where there is no device the services run on their null back ends (no
// audio device, no pad): the caller picks them before startServices.
#include "qx/code/Types.h"

namespace pibwren::game {

// Creates each service that does not exist yet, in this order: the three
// string tables (then the box for the online files that could not be read,
// in their language), the glyph sets, the progress store (which loads the saves),
// the network object, the audio manager, the resource cache, the menu images, the animation-set
// cache and the sprite registry, the particle manager, the rumble manager
// and the achievements.
void createGlobals();
// Frees every service in the reverse order, then the engine's timer.
void destroyGlobals();
// Makes sure a named profile is current and applies a visual-effects level
// given on the command line (0 keeps the saved one). While a profile's name
// cannot be read, nothing is chosen or stored: the last chosen profile stays.
void ensureProfile(s32 visualEffectsLevel);

// The start of the game before its level and menu exist: particle textures
// load as image files, createGlobals, ensureProfile, the particle manager's
// base folder is the data root, texture groups 0 and 1 are preloaded, and
// the rumble manager starts from rest with its switch from the profile.
void startServices(s32 visualEffectsLevel);
// Effects and Ambient from the profile's sound-effects percent, Music and
// Jingles from its music percent.
void applyVolumes();
// Whether startServices ran and destroyGlobals has not run since: a
// headless driver inside a longer set-up (a tool, a test) leaves the
// services to it.
bool servicesStarted();
// The services' part of a frame: the network's answers, music fades, then
// every particle group.
void updateServices(f32 dt);

} // namespace pibwren::game
