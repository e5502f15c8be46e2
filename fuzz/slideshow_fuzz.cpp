// Slideshow files: the input is read as the splash, the ending and both
// credits files; each slideshow then runs a few frames with skips on the
// null device and is drawn. The scenery "s/box.xml" exists; other scenery
// names are missing and leave their screens black.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TriggerFuzz.h"
#include "pibwren/menu/Slideshow.h"

namespace {

class Host : public pibwren::menu::SlideshowHost {
public:
    bool isSkipPressed() const override { return (frame & 1) != 0; }
    void drawFadeQuad(const qx::engine::renderer::ColorRGBA&) override {}
    void unlockAchievement(s32) override {}
    s32 frame = 0;
};

void run(pibwren::menu::Slideshow& show, Host& host) {
    auto* device = platform::gfx::currentDevice();
    for (host.frame = 0; host.frame < 8 && !show.isDone(); ++host.frame) {
        show.update(0.4f);
        if (device && device->beginScene()) {
            show.render();
            device->endScene();
        }
        if (auto* null = dynamic_cast<platform::gfx::NullDevice*>(device)) null->clearDraws();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& files = fuzzing::triggerWorld();
    static bool scenery = [&files] {
        files.addFile("s/box.xml", "<shoebox><background><plane texture=\"t.tga\" width=\"64\" height=\"64\"/>"
                                   "</background><foreground><plane y=\"20\"/></foreground></shoebox>");
        return true;
    }();
    (void)scenery;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const char* path : {"splash/splash.xml", "ending/ending.xml", "credits/credits_normal.xml"})
        files.addFile(path, input);
    Host host;
    {
        pibwren::menu::SplashScreen splash(host);
        run(splash, host);
    }
    {
        pibwren::menu::EndingScreen ending(host);
        run(ending, host);
    }
    {
        pibwren::menu::CreditsScreen credits(host);
        run(credits, host);
    }
    qx::engine::particles::ParticleManager::getInstance()->reset();
    return 0;
}
