#pragma once
// The platform object on the online platform (the local stand-in): starts
// the client (the game cannot run without it), puts the cloud save file
// system under identifier 1, passes overlay openings and closings on to the
// listener, runs the platform's callbacks once per frame and shuts the
// client down at the end. SteamAppSystems is the factory the game hands to
// the frame.
#include <memory>

#include "qx/app/AppSettings.h"
#include "qx/app/PlatformApi.h"

namespace platform::online {
struct GameOverlayActivated;
template <typename Payload>
class Callback;
} // namespace platform::online

namespace qx::fs {
class SteamFileSystem;
}

namespace qx::app {

class SteamApi : public PlatformApi {
public:
    explicit SteamApi(PlatformCallbackInterface* listener);
    ~SteamApi() override;

    // Ends the process with the fatal message "Steam client not running"
    // when the client does not start. The platform keeps its files below the
    // save root of the data file system.
    bool init() override;
    void shutdown() override;
    void update() override;

    void onGameOverlayActivated(const platform::online::GameOverlayActivated& payload);

    const std::shared_ptr<fs::SteamFileSystem>& getCloudFileSystem() const { return cloudFileSystem; }

private:
    std::unique_ptr<platform::online::Callback<platform::online::GameOverlayActivated>> overlayCallback;
    bool overlayRegistered = false;
    std::shared_ptr<fs::SteamFileSystem> cloudFileSystem;
};

class SteamAppSystems : public AppSystems {
public:
    std::shared_ptr<PlatformApi> createPlatformApi(PlatformCallbackInterface* listener) override;
};

} // namespace qx::app
