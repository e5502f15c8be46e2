#include "pibwren/hud/HudButton.h"

#include "pibwren/utils/Config.h"

namespace pibwren::hud {

HudButtonPtr HudButton::create(const std::string& prefix) {
    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const std::string image = hive->getString(hive->getStringHandle(prefix + ".image"));
    auto button = std::make_shared<HudButton>();
    if (image.empty() ||
        !button->sheet.load(image, hive->getInteger(prefix + ".width"), hive->getInteger(prefix + ".height")))
        return nullptr;
    button->layout();
    return button;
}

s32 HudButton::update() {
    const f32 goal = visible ? maxAlpha : 0.0f;
    if (alpha < goal)
        alpha = std::min(alpha + fadeStep, goal);
    else if (alpha > goal)
        alpha = std::max(alpha - fadeStep, goal);
    return event;
}

void HudButton::render() {
    const s32 a = static_cast<s32>(alpha);
    if (a > 0)
        sheet.render(a, x, y);
}

} // namespace pibwren::hud
