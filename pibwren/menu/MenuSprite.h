#pragma once
// The one item type of every menu: a header, a label, a button or an icon.
// An item sits at a menu position in screen pixels and draws, by its state
// (normal, selected, disabled), that cell of a shared image sheet, up to
// twelve lines of text rendered with one of the game's glyph sets into a
// texture of its own (drawn twice: a tinted shadow, then the text), and an
// optional attachment image. It slides onto and off the screen by playing
// the animations of "misc/menu.anim" ("fromleft_in", "fromleft_out", ...)
// after a delay of its own; the sprite's x and y are the slide offset.
//
// A MenuItemDesc set-up record prepares an item: it places it Hidden at the
// start of its slide-in and applies the text styles of the configuration
// keys "pib.menu.text.<normal|selected|disabled>.*". The menu (Menu.h) then
// starts the slides, updates the item once per frame and draws it.
#include <array>
#include <string>

#include "pibwren/sprites/Sprite.h"
#include "qx/engine/glyph/Alignment.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/input/Pointer.h"
#include "qx/math/Rect.h"
#include "qx/math/Vector.h"

namespace pibwren::menu {

using qx::engine::glyph::Alignment;
using qx::engine::renderer::ColorRGBA;

// The style index; the image cell drawn is this index.
enum MenuItemState : s32 { ITEM_NORMAL = 0, ITEM_SELECTED = 1, ITEM_DISABLED = 2, ITEM_STATE_COUNT = 3 };
enum SlideState : s32 { SLIDING_IN = 0, SLIDING_OUT = 1, SHOWN = 2, HIDDEN = 3 };
enum SlideDirection : s32 { FROM_LEFT = 0, FROM_RIGHT = 1, FROM_TOP = 2, FROM_BOTTOM = 3 };
enum MenuItemKind : s32 { KIND_IMAGE = 0, KIND_IMAGE_WITH_TEXT = 1, KIND_TEXT_ONLY = 2 };

// glyphSet of an item that draws no text.
constexpr s32 NO_GLYPH_SET = 6;

class MenuSprite;

struct MenuItemDesc {
    s32 kind = KIND_IMAGE;
    sprites::SpriteSheet* sheet = nullptr;
    s32 direction = FROM_LEFT;
    s32 delay = 0;
    s32 x = 0, y = 0;
    s32 glyphSet = NO_GLYPH_SET;
    s32 horizontalAlignment = qx::engine::glyph::ALIGN_CENTER;
    s32 verticalAlignment = qx::engine::glyph::ALIGN_CENTER;
    bool isButton = false;
    bool enabled = true;
    s32 width = 0, height = 0;
    s32 lineCount = 0;

    void apply(MenuSprite& item) const;
};

class MenuSprite : public sprites::Sprite {
public:
    static constexpr s32 MAX_LINES = 12;
    // Pixels between one line's capital height and the next line.
    static constexpr s32 LINE_GAP = 10;
    static constexpr const char* ANIMATION_FILE = "misc/menu.anim";

    MenuSprite();
    ~MenuSprite() override;

    // renderAt(0, 0, alpha).
    void render(s32 alpha) override;
    // Restarts a slide: after the item's delay it plays name + "_out" while
    // sliding out, else name + "_in"; state keeps the slide direction.
    void setAnimation(s32 state, const std::string& name, s32 startFrame, bool startAtEnd) override;
    // Slide delay, then one tick of the slide; true once Shown or Hidden.
    bool update() override;
    // Image cell, text and attachment at the menu position + slide offset + (dx, dy).
    void renderAt(s32 dx, s32 dy, s32 alpha) override;
    void loadAnimations() override;
    // Both edges inclusive, the item's size.
    bool containsPoint(s32 px, s32 py) override;
    // Menu position plus slide offset.
    qx::math::Point2 getPixelPosition() override;
    // The pointer is in the window and on the item.
    virtual bool containsPointer(const qx::input::Pointer& p);

    // The fixed size, else the frame size of the sheet (0 without one).
    s32 getWidth() const;
    s32 getHeight() const;
    qx::math::PointRect getRect();
    MenuItemState getStateIndex() const;

    void setSelected(bool value);
    void setEnabled(bool value);
    // The Normal style's colour; the quad shows it at once only in that style.
    void setTextColor(const ColorRGBA& color);
    void setShadowColor(const ColorRGBA& color);
    void setShadowOffset(MenuItemState state, const qx::math::Point2& offset);
    void setTextOffset(const qx::math::Point2& offset) { textOffset = offset; }
    void setHorizontalAlignment(Alignment alignment) { horizontalAlignment = alignment; }
    void setVerticalAlignment(Alignment alignment) { verticalAlignment = alignment; }
    void setAttachment(sprites::SpriteSheet* sheet, const qx::math::Point2& offset);
    void setGlyphSet(s32 id);
    // A text wider than room pixels in the item's glyph set is drawn in the
    // narrow set instead (NO_GLYPH_SET: never).
    void setNarrowGlyphSet(s32 id, s32 room);
    // The set the text is drawn in: the narrow one when the text needs it.
    s32 getDrawnGlyphSet() const;
    // Nothing outside 0 .. lineCount - 1; the text is drawn again only when it changed.
    void setText(s32 line, const std::u16string& text);
    void setText(const std::u16string& text) { setText(0, text); }
    void clearTexts();
    // A texture for the item's size and the two quads over it; the lines start empty.
    void createTextResources();
    void releaseText();
    void reset();

    bool isActive() const { return active; }
    bool isHidden() const { return slideState == HIDDEN; }

    // "fromleft", "fromright", "fromtop", "frombottom"; "" for any other value.
    static std::string getSlideName(s32 direction);
    static std::string getSlideAnimationName(s32 direction, s32 slide);

    // Set-up shortcuts over MenuItemDesc.
    static void setupImageItem(const qx::math::Point2& pos, s32 direction, MenuSprite& item,
                               sprites::SpriteSheet* sheet, bool isButton, bool enabled);
    static void setupImageTextItem(const qx::math::Point2& pos, sprites::SpriteSheet* sheet, MenuSprite& item,
                                   s32 direction, s32 glyphSet, bool isButton, s32 lineCount);
    static void setupTextItem(const qx::math::Point2& size, const qx::math::Point2& pos, MenuSprite& item,
                              s32 direction);

    s32 menuX = 0, menuY = 0;
    bool active = false;
    bool isButton = false;
    bool enabled = true;
    bool navigable = true;
    s32 slideState = SHOWN;
    bool hasText = true;
    bool fixedSize = false;
    s32 width = 0, height = 0;
    std::array<std::u16string, MAX_LINES> lines;
    u8 lastAlpha = 0;
    std::array<ColorRGBA, ITEM_STATE_COUNT> textColors;
    std::array<ColorRGBA, ITEM_STATE_COUNT> shadowColors;
    std::array<qx::math::Point2, ITEM_STATE_COUNT> shadowOffsets{};
    s32 lineHeight = 0;
    s32 topOffset = 0;
    bool selected = false;
    qx::math::Point2 textOffset{0, 0};
    Alignment horizontalAlignment = qx::engine::glyph::ALIGN_CENTER;
    Alignment verticalAlignment = qx::engine::glyph::ALIGN_CENTER;
    s32 slideDelay = 0;
    s32 delayCounter = 0;
    bool busy = false;
    s32 lineCount = 0;
    s32 glyphSet = NO_GLYPH_SET;
    s32 narrowGlyphSet = NO_GLYPH_SET;
    s32 textRoom = 0;
    qx::engine::renderer::TexturePtr textTexture;
    bool textDirty = true;
    s32 textWidth = 0, textHeight = 0;
    qx::engine::renderer::QuadSpritePtr textQuad, shadowQuad;
    sprites::SpriteSheet* attachment = nullptr;
    qx::math::Point2 attachmentOffset{0, 0};
    std::array<qx::math::Point2, 5> glyphSetOffsets{{{0, -3}, {0, 0}, {0, -7}, {0, -8}, {0, -9}}};

private:
    void applyStateColors();
    void drawText(const qx::math::Point2& pos, s32 alpha);
    void renderLines();
};

} // namespace pibwren::menu
