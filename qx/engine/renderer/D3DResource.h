#pragma once
// Base of every engine object that owns device objects, and the registry
// through which they hear of device creation, loss, reset and destruction.
#include "qx/code/Types.h"

#include <vector>

namespace qx::engine::renderer {

// A subclass constructor registers the object (D3DResourceRegistry) and,
// when a device already exists, creates its device objects at once; its
// destructor unregisters it before releasing them. Default-pool objects are
// released on loss and rebuilt on reset, managed ones on destruction and
// creation.
class D3DResource {
public:
    virtual void onDeviceCreated() {}
    virtual void onDeviceLost() {}
    virtual void onDeviceReset() {}
    virtual void onDeviceDestroyed() {}

protected:
    D3DResource() = default;
    virtual ~D3DResource() = default;
    D3DResource(const D3DResource&) = default;
    D3DResource& operator=(const D3DResource&) = default;
};

// The live resources in registration order. The list is never freed, so it
// outlives every static resource. Resources may register or unregister while
// an event is broadcast (a render target recreates its texture during a
// reset): an object registered meanwhile does not hear that event, an object
// unregistered meanwhile is skipped.
class D3DResourceRegistry {
public:
    static void registerResource(D3DResource* resource);
    // Removes every entry equal to the pointer; nothing when there is none.
    static void unregisterResource(D3DResource* resource);
    // Oldest first.
    static void onDeviceCreated();
    static void onDeviceReset();
    // Newest first.
    static void onDeviceLost();
    static void onDeviceDestroyed();
    // Live entries, oldest first.
    static std::vector<D3DResource*> getResources();
    static size_t getCount();
};

} // namespace qx::engine::renderer
