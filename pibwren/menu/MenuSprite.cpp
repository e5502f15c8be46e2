/*
 * Sets up menu items from a description, steps their slide-in and slide-out animations, and draws
 * them. Drawing goes in three layers: the shared sheet's frame for the item's state, then its text
 * lines, then an optional attachment. MenuItemDesc::apply sets the item's fields from the
 * description and the "pib.menu.text.<state>." colours, while the three set-up helpers fill only
 * what their kind needs. Text is rendered into one blank texture whenever textDirty is set. It is
 * shown through a shadow quad and a text quad whose colours follow the state index. setAnimation
 * arms a slide; update then counts down the delay, plays the frames once and settles the item as
 * SHOWN or HIDDEN.
 */
#include "pibwren/menu/MenuSprite.h"

#include <algorithm>

#include "pibwren/resources/GlyphSets.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/str/StringUtils.h"

namespace pibwren::menu {

using qx::engine::renderer::QuadSprite;
using qx::engine::renderer::Texture;
using qx::math::Point2;

namespace {

// Where text of `size` starts along one axis of an item `extent` long: at the
// start, at the end, or centred, pushed in by `offset`.
f64 alignedStart(f64 base, f64 extent, s32 size, s32 offset, bool atStart, bool atEnd) {
    if (atStart)
        return base + offset;
    if (atEnd)
        return base + extent - size - offset;
    // extent / 2 is floating, so the centre is not rounded: base 10, extent 100, size 40 and
    // offset 2 give 42 centred, and 10 + 100 - 40 - 2 = 68 at the end.
    return base + offset + extent / 2 - size / 2.0;
}

// Indexed by state number, so the order must match the MenuItemState values that index the colour
// and offset arrays.
const char* const kStateNames[ITEM_STATE_COUNT] = {"normal", "selected", "disabled"};

const qx::engine::glyph::GlyphSet* glyphSetOf(s32 id) {
    // Any id outside 0 to GLYPH_SET_COUNT - 1 gives null rather than reading past the table;
    // callers treat null as "no glyph set".
    return id >= 0 && id < resources::GLYPH_SET_COUNT ? resources::glyphSets[size_t(id)] : nullptr;
}

} // namespace

// ------------------------------------------------------------------ set-up

void MenuItemDesc::apply(MenuSprite& item) const {
    // setAnimation reloads delayCounter from slideDelay, so every later slide of this item waits
    // the same number of frames.
    item.slideDelay = item.delayCounter = delay;
    item.busy = false;
    item.isButton = isButton;
    item.enabled = enabled;
    item.navigable = true;
    item.width = width;
    item.height = height;

    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    for (s32 i = 0; i < ITEM_STATE_COUNT; ++i) {
        const std::string key = std::string("pib.menu.text.") + kStateNames[i] + ".";
        // Each value is cast to u8, which keeps its low eight bits: a configured 256 becomes 0.
        auto byte = [&](const std::string& name) { return u8(hive->getInteger(key + name)); };
        item.textColors[size_t(i)] =
            ColorRGBA(byte("text_color.r"), byte("text_color.g"), byte("text_color.b"), byte("text_color.a"));
        item.shadowColors[size_t(i)] = ColorRGBA(byte("shadow_color.r"), byte("shadow_color.g"),
                                                 byte("shadow_color.b"), byte("shadow_color.a"));
        item.shadowOffsets[size_t(i)] = {hive->getInteger(key + "shadow_offset.x"),
                                         hive->getInteger(key + "shadow_offset.y")};
    }

    // drawText reapplies alpha only when the frame's alpha differs from lastAlpha; 255 matches the
    // full colours the fresh quads are created with.
    item.lastAlpha = 255;
    item.setSpriteSheet(sheet);
    item.slideState = HIDDEN;
    item.menuX = x;
    item.menuY = y;
    // x and y are the slide offset added to menuX and menuY; update sets them back to 0 when a
    // slide-in ends.
    item.x = item.y = 0;
    item.visible = true;
    // The animation set must be loaded before the two calls below look slides up in it.
    item.loadAnimations();
    // The item waits at the start point of its slide-in.
    item.undoAnimationMovement(MenuSprite::getSlideName(direction) + "_in");
    // slideState is HIDDEN here, so setAnimation picks the "_in" slide at frame 0, and update
    // leaves the item still until the slide state changes.
    item.setAnimation(direction, MenuSprite::getSlideName(direction), 0, false);

    item.selected = false;
    // An item holds twelve lines; a larger count would reach past them.
    item.lineCount = std::clamp(lineCount, 0, MenuSprite::MAX_LINES);
    // Image items never get text, and a text kind with no lines gets none either, so it gets no
    // texture or quads.
    item.hasText = kind != KIND_IMAGE && item.lineCount > 0;
    // Only text-only items take their size from the description; the others measure by the sheet
    // frame and need a loaded sheet to draw at all.
    item.fixedSize = kind == KIND_TEXT_ONLY;
    item.horizontalAlignment = Alignment(horizontalAlignment);
    item.verticalAlignment = Alignment(verticalAlignment);
    item.setGlyphSet(glyphSet);
    // This must come after the sheet or fixed size is set, because the texture is sized from
    // getWidth and getHeight.
    if (item.hasText)
        item.createTextResources();
    item.active = true;
}

void MenuSprite::setupImageItem(const Point2& pos, s32 direction, MenuSprite& item, sprites::SpriteSheet* sheet,
                                bool isButton, bool enabled) {
    MenuItemDesc desc;
    desc.kind = KIND_IMAGE;
    desc.sheet = sheet;
    desc.direction = direction;
    desc.x = pos.x;
    desc.y = pos.y;
    desc.isButton = isButton;
    desc.enabled = enabled;
    desc.apply(item);
}

void MenuSprite::setupImageTextItem(const Point2& pos, sprites::SpriteSheet* sheet, MenuSprite& item,
                                    s32 direction, s32 glyphSet, bool isButton, s32 lineCount) {
    MenuItemDesc desc;
    desc.kind = KIND_IMAGE_WITH_TEXT;
    desc.sheet = sheet;
    desc.direction = direction;
    desc.x = pos.x;
    desc.y = pos.y;
    desc.glyphSet = glyphSet;
    desc.isButton = isButton;
    desc.lineCount = lineCount;
    desc.apply(item);
}

// With no sheet and fixedSize set, this item draws only its single line in the small font.
void MenuSprite::setupTextItem(const Point2& size, const Point2& pos, MenuSprite& item, s32 direction) {
    MenuItemDesc desc;
    desc.kind = KIND_TEXT_ONLY;
    desc.direction = direction;
    desc.x = pos.x;
    desc.y = pos.y;
    desc.glyphSet = resources::GLYPH_SMALLFONT;
    desc.width = size.x;
    desc.height = size.y;
    desc.lineCount = 1;
    desc.apply(item);
}

// ------------------------------------------------------------------ MenuSprite

MenuSprite::MenuSprite() {
    // Opaque white until MenuItemDesc::apply reads the configured colours.
    textColors.fill(ColorRGBA(255, 255, 255, 255));
    shadowColors.fill(ColorRGBA(255, 255, 255, 255));
    state = -1;
}

MenuSprite::~MenuSprite() { reset(); }

void MenuSprite::render(s32 alpha) { renderAt(0, 0, alpha); }

void MenuSprite::setAnimation(s32 newState, const std::string& name, s32 startFrame, bool startAtEnd) {
    delayCounter = slideDelay;
    // The suffix follows the current slideState, so callers set the slide state before arming:
    // SLIDING_OUT picks "_out" and every other state picks "_in".
    const std::string full = name + (slideState == SLIDING_OUT ? "_out" : "_in");
    busy = true;
    frameIndex = startFrame;
    frameTick = 0;
    frameDuration = 0;
    // -1 means no per-frame alpha cap, since renderAt lowers alpha only when frameAlpha is 0 or
    // more.
    frameAlpha = -1;
    // A slide the set lacks plays nothing: the slide ends after the delay.
    if (!animationSet || !animationSet->find(full)) {
        animation = nullptr;
        animationName.clear();
        frameCount = 0;
    } else {
        selectAnimation(full, startAtEnd);
    }
    state = newState;
    update(); // returns at once while busy: no slide step yet
    // Clearing busy lets later update calls count down the delay and step the frames.
    busy = false;
    // Shows the start frame at once, before the first step.
    applyCurrentFrame();
}

bool MenuSprite::update() {
    if (busy)
        return false;
    if (slideState == SHOWN || slideState == HIDDEN)
        return true;
    // A delay of 3 gives three frames that return false before the first animation step; a delay
    // of 0 or less does not wait.
    if (delayCounter >= 1) {
        --delayCounter;
        return false;
    }
    // When no animation was found, frameCount is 0, so the item settles on the first frame after
    // its delay.
    if (animation && frameIndex < frameCount) {
        const s32 before = frameIndex;
        stepAnimation(false, false);
        // Each slide plays once: a looping animation ends after its last
        // frame like any other, or no item would ever settle.
        if (frameTick == 0 && before == frameCount - 1)
            frameIndex = frameCount;
        return false;
    }
    if (slideState == SLIDING_IN) {
        slideState = SHOWN;
        // Only a finished slide-in resets the offsets, so a shown item rests exactly at menuX,
        // menuY; a slide-out keeps its last offset.
        x = y = 0;
    } else {
        slideState = HIDDEN;
    }
    return true;
}

void MenuSprite::renderAt(s32 dx, s32 dy, s32 alpha) {
    if (!active || !visible)
        return;
    // A sheet-drawn item whose sheet or quad is missing draws nothing at all, not even its text or
    // attachment.
    if (!fixedSize && (!sharedSheet || !sharedSheet->quad))
        return;
    const s32 px = menuX + x + dx, py = menuY + y + dy;
    // The frame's alpha only lowers the requested one: 100 with a request of 200 draws at 100.
    if (frameAlpha >= 0 && frameAlpha < alpha)
        alpha = frameAlpha;
    if (!fixedSize) {
        // The sheet cell is picked by state, so the cells must lie in normal, selected, disabled
        // order.
        sheetFrame = getStateIndex();
        Sprite::renderAt(px, py, alpha);
    }
    if (hasText)
        drawText({px, py}, alpha);
    // The attachment is drawn last, above the text, offset from the item's current pixel position.
    if (attachment)
        attachment->render(alpha, px + attachmentOffset.x, py + attachmentOffset.y);
}

void MenuSprite::loadAnimations() {
    sprites::AnimationCache* cache = sprites::AnimationCache::getInstance();
    // Without an animation cache the set is null, and setAnimation then plays no slide.
    setAnimationSet(cache ? cache->getAnimationSet(utils::getAnimDataPath() + ANIMATION_FILE) : nullptr);
}

bool MenuSprite::containsPoint(s32 px, s32 py) {
    const s32 left = menuX + x, top = menuY + y;
    // Both edges count: an item at x 10 that is 20 wide contains 10 through 30.
    return left <= px && px <= left + getWidth() && top <= py && py <= top + getHeight();
}

Point2 MenuSprite::getPixelPosition() { return {menuX + x, menuY + y}; }

bool MenuSprite::containsPointer(const qx::input::Pointer& p) { return p.inside && containsPoint(p.x, p.y); }

s32 MenuSprite::getWidth() const {
    if (fixedSize)
        return width;
    // A sheet-drawn item without a sheet measures 0 and so cannot be hit by the pointer.
    return sharedSheet ? sharedSheet->frameWidth : 0;
}

s32 MenuSprite::getHeight() const {
    if (fixedSize)
        return height;
    return sharedSheet ? sharedSheet->frameHeight : 0;
}

qx::math::PointRect MenuSprite::getRect() {
    qx::math::PointRect rect;
    rect.position = getPixelPosition();
    rect.width = getWidth();
    rect.height = getHeight();
    return rect;
}

MenuItemState MenuSprite::getStateIndex() const {
    // Disabled wins over selected.
    if (!enabled)
        return ITEM_DISABLED;
    return selected ? ITEM_SELECTED : ITEM_NORMAL;
}

void MenuSprite::applyStateColors() {
    const size_t i = size_t(getStateIndex());
    // The quads exist only after createTextResources; before that, only lastAlpha is reset.
    if (textQuad && shadowQuad) {
        textQuad->setColor(textColors[i]);
        shadowQuad->setColor(shadowColors[i]);
        textQuad->update();
        shadowQuad->update();
    }
    // setColor replaced each quad's alpha with the colour's own alpha, so drawText must apply the
    // frame alpha again.
    lastAlpha = 255;
}

void MenuSprite::setSelected(bool value) {
    if (selected == value)
        return;
    selected = value;
    applyStateColors();
}

void MenuSprite::setEnabled(bool value) {
    if (enabled == value)
        return;
    enabled = value;
    applyStateColors();
}

void MenuSprite::setTextColor(const ColorRGBA& color) {
    // Only the normal-state colour changes, and the quad is recoloured at once only while the item
    // shows that state; otherwise the change appears at the next applyStateColors.
    textColors[ITEM_NORMAL] = color;
    lastAlpha = 255;
    if (textQuad && getStateIndex() == ITEM_NORMAL) {
        textQuad->setColor(color);
        textQuad->update();
    }
}

void MenuSprite::setShadowColor(const ColorRGBA& color) {
    shadowColors[ITEM_NORMAL] = color;
    lastAlpha = 255;
    if (shadowQuad && getStateIndex() == ITEM_NORMAL) {
        shadowQuad->setColor(color);
        shadowQuad->update();
    }
}

void MenuSprite::setShadowOffset(MenuItemState which, const Point2& offset) {
    // An out-of-range state is ignored.
    if (which >= 0 && which < ITEM_STATE_COUNT)
        shadowOffsets[size_t(which)] = offset;
}

void MenuSprite::setAttachment(sprites::SpriteSheet* sheet, const Point2& offset) {
    attachment = sheet;
    attachmentOffset = offset;
}

void MenuSprite::setGlyphSet(s32 id) {
    glyphSet = id;
    lineHeight = 0;
    // An unknown set leaves lineHeight 0 and marks nothing dirty, and drawText then draws no text.
    if (const qx::engine::glyph::GlyphSet* glyphs = glyphSetOf(id)) {
        lineHeight = glyphs->getFontHeight();
        topOffset = glyphs->getMaxAscent();
        textDirty = true;
    }
}

void MenuSprite::setNarrowGlyphSet(s32 id, s32 room) {
    narrowGlyphSet = id;
    textRoom = room;
    textDirty = true;
}

s32 MenuSprite::getDrawnGlyphSet() const {
    const qx::engine::glyph::GlyphSet* wide = glyphSetOf(glyphSet);
    if (!wide || !glyphSetOf(narrowGlyphSet) || textRoom <= 0)
        return glyphSet;
    for (s32 i = 0; i < lineCount; ++i)
        if (wide->getStringPixelWidth(lines[size_t(i)]) > textRoom)
            return narrowGlyphSet;
    return glyphSet;
}

void MenuSprite::setText(s32 line, const std::u16string& text) {
    // Lines past lineCount are ignored, and unchanged text does not mark the texture for another
    // render.
    if (line < 0 || line >= lineCount)
        return;
    if (lines[size_t(line)] == text)
        return;
    lines[size_t(line)] = text;
    textDirty = true;
}

void MenuSprite::clearTexts() {
    for (s32 i = 0; i < lineCount; ++i)
        lines[size_t(i)].clear();
    textDirty = true;
}

void MenuSprite::createTextResources() {
    // releaseText also clears every line, so texts must be set after this call.
    releaseText();
    const Point2 size = Texture::getSupportedSize({getWidth(), getHeight()});
    textTexture = Texture::createBlank(u16(size.x), u16(size.y));
    // Without a texture no quads are made, and drawText skips the item.
    if (!textTexture)
        return;
    textTexture->setAddressMode(0, 0);
    textTexture->setFilterMode(1, 1, 0);
    textDirty = false;
    textWidth = textHeight = 0;
    const size_t i = size_t(getStateIndex());
    textQuad = QuadSprite::createTextured(textTexture, textColors[i]);
    shadowQuad = QuadSprite::createTextured(textTexture, shadowColors[i]);
    textQuad->update();
    shadowQuad->update();
}

void MenuSprite::releaseText() {
    textTexture.reset();
    textQuad.reset();
    shadowQuad.reset();
    textDirty = false;
    textWidth = textHeight = 0;
    for (std::u16string& line : lines)
        line.clear();
}

void MenuSprite::reset() {
    releaseText();
    // A reset sprite is inactive, and renderAt draws nothing until MenuItemDesc::apply runs again.
    glyphSet = NO_GLYPH_SET;
    narrowGlyphSet = NO_GLYPH_SET;
    textRoom = 0;
    attachment = nullptr;
    attachmentOffset = {0, 0};
    active = false;
}

std::string MenuSprite::getSlideName(s32 direction) {
    switch (direction) {
    case FROM_LEFT:
        return "fromleft";
    case FROM_RIGHT:
        return "fromright";
    case FROM_TOP:
        return "fromtop";
    case FROM_BOTTOM:
        return "frombottom";
    default:
        // An unknown direction gives an empty name, so its slides are looked up as plain "_in" and
        // "_out".
        return "";
    }
}

std::string MenuSprite::getSlideAnimationName(s32 direction, s32 slide) {
    // Builds the same name setAnimation looks up for that slide state.
    return getSlideName(direction) + (slide == SLIDING_OUT ? "_out" : "_in");
}

// ------------------------------------------------------------------ text

void MenuSprite::renderLines() {
    // Only drawText calls this, after checking the main set, and getDrawnGlyphSet answers either
    // the main set or a known narrow set.
    const qx::engine::glyph::GlyphSet* glyphs = glyphSetOf(getDrawnGlyphSet());
    qx::engine::renderer::TextureLock lock = textTexture->lock();
    lock.clear();
    textWidth = textHeight = 0;
    const s32 textureWidth = textTexture->getWidth();
    // The main set uses the values cached by setGlyphSet; the narrow set is measured directly.
    const s32 height = glyphs == glyphSetOf(glyphSet) ? lineHeight : glyphs->getFontHeight();
    const s32 step = LINE_GAP + height;
    s32 penY = glyphs == glyphSetOf(glyphSet) ? topOffset : glyphs->getMaxAscent();
    for (s32 i = 0; i < lineCount; ++i) {
        const std::u16string& line = lines[size_t(i)];
        const s32 w = glyphs->getStringPixelWidth(line);
        s32 penX = 0;
        // One line sits at the left edge and is placed by its width; several
        // are aligned inside the texture.
        if (lineCount > 1) {
            // With several lines the text is as wide as the texture, and drawText aligns the whole
            // block.
            textWidth = textureWidth;
            if (horizontalAlignment == qx::engine::glyph::ALIGN_CENTER)
                penX = (textureWidth - w) / 2;
            else if (horizontalAlignment == qx::engine::glyph::ALIGN_RIGHT)
                penX = textureWidth - w;
        }
        glyphs->drawString(line, penX, penY, lock, ColorRGBA(255, 255, 255, 255));
        penY += step;
        textWidth = std::max(textWidth, w);
    }
    // Trailing empty lines do not count toward the height: with three lines, the last one empty
    // and gap g, penY ends at top + 2·(g + height) and textHeight is top + 2g + height.
    for (s32 i = lineCount - 1; i >= 0 && lines[size_t(i)].empty(); --i)
        penY -= step;
    textHeight = penY - height;
    textDirty = false;
}

void MenuSprite::drawText(const Point2& pos, s32 alpha) {
    // Any missing piece, whether the set, texture or quad, means nothing is drawn.
    if (!hasText || !glyphSetOf(glyphSet) || !textTexture || !textQuad || lineCount < 1)
        return;
    // Lines that are all blank or whitespace skip both the render and the draw.
    const bool blank = std::all_of(lines.begin(), lines.begin() + lineCount,
                                   [](const std::u16string& line) { return qx::str::isEmptyOrWhitespace(line); });
    if (blank)
        return;
    alpha = std::clamp(alpha, 0, 255);
    if (textDirty)
        renderLines();

    const size_t drawn = size_t(getDrawnGlyphSet());
    // Each glyph set has its own pixel nudge, taken for the set actually drawn.
    const Point2 base{pos.x + glyphSetOffsets[drawn].x, pos.y + glyphSetOffsets[drawn].y};
    const f64 w = getWidth(), h = getHeight();
    using namespace qx::engine::glyph;
    const f64 left = alignedStart(base.x, w, textWidth, textOffset.x, horizontalAlignment == ALIGN_LEFT,
                                  horizontalAlignment == ALIGN_RIGHT);
    const f64 top = alignedStart(base.y, h, textHeight, textOffset.y, verticalAlignment == ALIGN_TOP,
                                 verticalAlignment == ALIGN_BOTTOM);
    // The quads are placed by their centre, so half the texture size is added to the top-left
    // corner.
    const f64 centreX = left + textTexture->getWidth() / 2.0, centreY = top + textTexture->getHeight() / 2.0;

    const size_t i = size_t(getStateIndex());
    // The quad alpha is recomputed only when the requested alpha changes, scaling the state
    // colour's own alpha.
    if (lastAlpha != alpha) {
        // Truncated: 200 on a colour alpha of 200 gives 156.
        const f64 f = alpha / 255.0;
        textQuad->setAlpha(u8(textColors[i].a * f));
        shadowQuad->setAlpha(u8(shadowColors[i].a * f));
        lastAlpha = u8(alpha);
    }
    // The shadow is drawn first so the text lies over it.
    shadowQuad->setPosition({f32(centreX + shadowOffsets[i].x), f32(centreY + shadowOffsets[i].y), 0.0f});
    shadowQuad->update();
    shadowQuad->render();
    textQuad->setPosition({f32(centreX), f32(centreY), 0.0f});
    textQuad->update();
    textQuad->render();
}

} // namespace pibwren::menu
