#pragma once
// The frame's handle on an outside platform service: started once, updated
// every frame, shut down once.

namespace qx::app {

class PlatformCallbackInterface;

class PlatformApi {
public:
    explicit PlatformApi(PlatformCallbackInterface* listener) : listener(listener) {}
    virtual ~PlatformApi() = default;
    virtual bool init() = 0;
    virtual void shutdown() = 0;
    virtual void update() = 0;

protected:
    PlatformCallbackInterface* listener; // not owned
};

} // namespace qx::app
