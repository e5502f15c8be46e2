/*
 * Connects the platform object to the online platform. init starts the client, registers the
 * overlay callback and mounts the cloud save file system. update runs the platform's callbacks
 * each frame, and shutdown releases the file system before shutting the client down. Overlay
 * events reach the listener as an activation or a deactivation.
 */
#include "qx/steam/SteamApi.h"

#include "platform/online/Online.h"
#include "qx/app/Application.h"
#include "qx/app/WinApp.h"
#include "qx/fs/FileFunctions.h"
#include "qx/steam/SteamFileSystem.h"

namespace online = platform::online;

namespace qx::app {

SteamApi::SteamApi(PlatformCallbackInterface* listener) : PlatformApi(listener) {
    // The callback is only built here; init registers it, and overlayRegistered records whether
    // the destructor must unregister it.
    overlayCallback = std::make_unique<online::Callback<online::GameOverlayActivated>>(
        [this](const online::GameOverlayActivated& payload) { onGameOverlayActivated(payload); });
}

SteamApi::~SteamApi() {
    cloudFileSystem.reset();
    if (overlayRegistered)
        online::unregisterCallback(overlayCallback.get());
}

bool SteamApi::init() {
    // A save folder that cannot be made is named as such, not taken for a
    // missing client.
    std::string error;
    if (!online::init(fs::getSaveRootDir(fs::DATA_FILE_SYSTEM), &error))
        fatalError(error.empty() ? "Steam client not running" : error);
    // Unregistering first lets init run again without registering the same callback twice.
    if (overlayRegistered)
        online::unregisterCallback(overlayCallback.get());
    online::registerCallback(overlayCallback.get(), online::CALLBACK_GAME_OVERLAY_ACTIVATED);
    overlayRegistered = true;
    // Without it file system 1 stays unregistered and saves find nothing.
    cloudFileSystem = fs::SteamFileSystem::create(fs::SAVE_FILE_SYSTEM, online::remoteStorage());
    return true;
}

void SteamApi::update() {
    online::runCallbacks();
}

void SteamApi::shutdown() {
    // The file system keeps the platform's remote storage pointer, so it is released before the
    // client shuts down.
    cloudFileSystem.reset();
    online::shutdown();
}

void SteamApi::onGameOverlayActivated(const online::GameOverlayActivated& payload) {
    if (!listener)
        return;
    // Any nonzero active value counts as an opening.
    if (payload.active != 0)
        listener->onOverlayActivated();
    else
        listener->onOverlayDeactivated();
}

std::shared_ptr<PlatformApi> SteamAppSystems::createPlatformApi(PlatformCallbackInterface* listener) {
    return std::make_shared<SteamApi>(listener);
}

} // namespace qx::app
