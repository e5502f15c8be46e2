/*
 * Keeps a global list of D3DResource pointers and broadcasts device events to it, creation and
 * reset in registration order and loss and destruction in reverse. A resource may unregister while
 * a broadcast runs; its slot is then nulled rather than erased, so indices in the running loop
 * stay valid, and the list is compacted once no broadcast remains.
 */
#include "qx/engine/renderer/D3DResource.h"

#include <algorithm>

namespace qx::engine::renderer {

namespace {

struct Registry {
    std::vector<D3DResource*> entries;  // null marks an entry removed during a broadcast
    // Nesting depth of running broadcasts; compaction waits until it is back to 0.
    s32 broadcasting = 0;
    bool holes = false;
};

Registry& registry() {
    // Deliberately never destroyed: resources held in statics unregister
    // after every other static is gone.
    static Registry* r = new Registry();
    return *r;
}

void compact(Registry& r) {
    if (r.broadcasting == 0 && r.holes) {
        r.entries.erase(std::remove(r.entries.begin(), r.entries.end(), nullptr), r.entries.end());
        r.holes = false;
    }
}

template <typename F>
void forward(F call) {
    Registry& r = registry();
    ++r.broadcasting;
    // Resources registered during the broadcast are appended past end and are not called in this
    // pass.
    const size_t end = r.entries.size();
    for (size_t i = 0; i < end; ++i)
        if (D3DResource* res = r.entries[i]) call(res);
    --r.broadcasting;
    compact(r);
}

template <typename F>
void backward(F call) {
    Registry& r = registry();
    ++r.broadcasting;
    // Starting from the size at entry skips entries appended during the pass.
    for (size_t i = r.entries.size(); i-- > 0;)
        if (D3DResource* res = r.entries[i]) call(res);
    --r.broadcasting;
    compact(r);
}

} // namespace

void D3DResourceRegistry::registerResource(D3DResource* resource) {
    if (resource) registry().entries.push_back(resource);
}

void D3DResourceRegistry::unregisterResource(D3DResource* resource) {
    Registry& r = registry();
    if (!resource || r.entries.empty()) return;
    if (r.broadcasting > 0) {
        // Every slot holding the resource is nulled, so one registered twice leaves no entry.
        for (auto& e : r.entries)
            if (e == resource) {
                e = nullptr;
                r.holes = true;
            }
    } else {
        r.entries.erase(std::remove(r.entries.begin(), r.entries.end(), resource), r.entries.end());
    }
}

void D3DResourceRegistry::onDeviceCreated() { forward([](D3DResource* r) { r->onDeviceCreated(); }); }
void D3DResourceRegistry::onDeviceReset() { forward([](D3DResource* r) { r->onDeviceReset(); }); }
void D3DResourceRegistry::onDeviceLost() { backward([](D3DResource* r) { r->onDeviceLost(); }); }
void D3DResourceRegistry::onDeviceDestroyed() { backward([](D3DResource* r) { r->onDeviceDestroyed(); }); }

std::vector<D3DResource*> D3DResourceRegistry::getResources() {
    std::vector<D3DResource*> out;
    for (D3DResource* e : registry().entries)
        if (e) out.push_back(e);
    return out;
}

size_t D3DResourceRegistry::getCount() { return getResources().size(); }

} // namespace qx::engine::renderer
