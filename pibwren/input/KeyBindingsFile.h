#pragma once
// The player's keyboard bindings file ("_keybindings.sav" after a profile's
// save base path). Big-endian numbers:
//
//   u8 N                      actions with at least one key
//   N x { u16 L, L name bytes, u8 K, K virtual-key codes }
//
// Records follow the bindings' order (ascending action name); actions
// without keys are left out. A file holds at most MAX_BYTES.
#include <optional>
#include <vector>

#include "qx/input/KeyBindings.h"

namespace pibwren::input {

constexpr size_t KEY_BINDINGS_MAX_BYTES = 4096;

// Only whole records that fit MAX_BYTES (at most 255 actions, 255 keys
// each) are written, so every file the writer makes reads back.
std::vector<u8> encodeKeyBindings(const qx::input::KeyBindings& bindings);

// Nothing for an empty or damaged file (a record running past the end);
// bytes after the last record are ignored. A later record of the same name
// replaces an earlier one.
std::optional<qx::input::KeyBindings> decodeKeyBindings(const u8* data, size_t size);

} // namespace pibwren::input
