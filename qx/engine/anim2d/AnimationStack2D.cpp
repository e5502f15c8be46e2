/*
 * Implements the position and colour animation stacks. It adds and merges animations, folds the
 * enabled ones into a transform or a colour, and moves a stack to and from a binary record, a file
 * and an XML element. The anonymous helpers hold what both stacks share: writeStack lays out the
 * header, the count and the entries, readStackElement and writeStackElement walk the XML children,
 * and saveStack fills a buffer of getBinarySize bytes and writes it out. A position stack also
 * keeps gameTranslations, a second list of pointers into animations that clear, the copy
 * constructor and both readers fill or empty together. loadAnimationStack tries the binary file
 * before the XML one.
 */
#include "qx/engine/anim2d/AnimationStack2D.h"

#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "qx/engine/anim2d/RecordIO.h"
#include "qx/fs/FileFunctions.h"
#include "qx/math/Math3D.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlNode.h"

namespace qx::engine::anim2d {

using record::Reader;
using record::Writer;
using xml::XmlNode;

namespace {

// The smallest record of an entry: a type byte, a game translation's
// version bytes and a common part without tags.
constexpr u32 kSmallestEntry = 1 + TranslationAnimation2D::GAME_KIND_SIZE + Animation2D::COMMON_SIZE;
// The smallest colour entry is its kind bytes plus a common part without tags. It is used like
// kSmallestEntry but has no type byte, because colour entries store none.
constexpr u32 kSmallestColor = ColorAnimation2D::KIND_SIZE + Animation2D::COMMON_SIZE;

// An optional bool attribute; false when present but not a bool.
bool readBool(const XmlNode* node, const char* name, bool fallback, bool& out) {
    // When the attribute is absent, out keeps the fallback. When it is present but cannot be
    // parsed, out holds whatever parseBool returned and the call fails.
    out = fallback;
    if (!node->hasAttribute(name)) return true;
    code::ErrorStatus status;
    out = str::parseBool(node->getAttribute(name), &status);
    return !status.isError();
}

// Writes either stack's whole record to file.
template <typename Stack>
bool saveStack(const Stack& stack, const fs::FilePtr& file) {
    // The buffer is exactly getBinarySize bytes, and writeBinary must use all of it. If the size
    // and the bytes written disagree (remaining != 0), the call fails before anything reaches the
    // file.
    const u32 size = stack.getBinarySize();
    std::vector<u8> bytes(size);
    u8* cursor = bytes.data();
    u32 remaining = size;
    code::ErrorStatus status;
    if (!file || !stack.writeBinary(cursor, remaining, &status) || remaining != 0) return false;
    // Succeeds only when fs::write reports every byte written.
    return fs::write(file, bytes.data(), static_cast<s32>(size)) == static_cast<s32>(size);
}

// The record of either stack: its header, the count, then every animation's
// record (a position stack's after its type byte). When the room is short
// the status, a child of parent, is set in error.
template <typename T>
bool writeStack(const std::vector<T>& animations, u32 size, std::initializer_list<u8> header, u8*& cursor,
                u32& remaining, code::ErrorStatus* parent) {
    // The child status is made first so that any failure is reported under parent. size is the
    // whole record, so checking the room once lets the Writer write without checks.
    code::ErrorStatus status(parent, "");
    // The count is stored as a u16, so a stack of more than 65535 animations cannot be recorded.
    if (remaining < size || animations.size() > 0xFFFF) {
        status.setError();
        return false;
    }
    Writer w(cursor, remaining);
    // A position header is 1, 1, autoSort, suspended, and a colour header is 1, 0, suspended; the
    // u16 count follows either one.
    for (u8 b : header) w.u8v(b);
    w.u16v(static_cast<u32>(animations.size()));
    for (const T& a : animations) {
        // Only position entries carry a type byte, which readBinary hands to
        // createPositionAnimation; colour entries are all ColorAnimation2D.
        if constexpr (std::is_same_v<T, PositionAnimationPtr>) w.u8v(a->getAnimationType());
        // Each animation moves the same cursor and remaining that the Writer uses, so the entries
        // follow each other in order.
        if (!a->writeBinary(cursor, remaining)) {
            status.setError();
            return false;
        }
    }
    return true;
}

// The children of a stack element: "tag" children name tags for every
// animation, every other child goes to readAnimation. A failing animation
// empties the stack.
template <typename Stack, typename ReadAnimation>
bool readStackElement(Stack& stack, const XmlNode* node, ReadAnimation readAnimation) {
    // Stack tags are gathered first and applied after every child is read, so a tag child before
    // or after the animations reaches all of them.
    std::vector<std::string> stackTags;
    for (const XmlNode* child = node->firstChild; child; child = child->nextSibling) {
        if (child->name == "tag") {
            if (!child->hasAttribute("name")) return false;
            stackTags.push_back(child->getAttribute("name"));
        } else if (!readAnimation(child)) {
            // Drops the animations that earlier children already added.
            stack.clear();
            return false;
        }
    }
    for (const auto& a : stack.getAnimations())
        for (const std::string& name : stackTags) a->addTag(name);
    return true;
}

template <typename Stack>
bool writeStackElement(const Stack& stack, XmlNode* node, const char* (*nameOf)(Kind)) {
    for (const auto& a : stack.getAnimations()) {
        auto child = std::make_unique<XmlNode>(nameOf(a->getKind()));
        // The child stays held by unique_ptr until writeXML succeeds, so a failed child is freed
        // here; children written earlier stay on node.
        if (!a->writeXML(child.get())) return false;
        node->addChild(child.release());
    }
    return true;
}

const char* positionElementName(Kind kind) {
    switch (kind) {
    case KIND_ROTATION: return "rotation";
    case KIND_SCALE: return "scale";
    case KIND_PARTICLES: return "particles";
    // readXML tells a game translation apart by its missing begin child, so both kinds are written
    // under this one name.
    default: return "translation";  // game translations too: no begin child
    }
}

const char* colorElementName(Kind) { return "color"; }

} // namespace

// ---------------------------------------------------------------- AnimationStack2D

AnimationStack2D::AnimationStack2D(const AnimationStack2D& other)
    : StackBase(other), autoSort(other.autoSort) {
    // StackBase's copy cloned every animation in order, so animations[i] is the clone of
    // other.animations[i]. Each index whose source pointer is one of other's game translations
    // marks a clone to record here.
    for (size_t i = 0; i < other.animations.size(); ++i)
        for (const auto& game : other.gameTranslations)
            if (game == other.animations[i])
                gameTranslations.push_back(std::static_pointer_cast<TranslationAnimation2D>(animations[i]));
}

void AnimationStack2D::clear() {
    // Both lists are emptied together, so after clear no game translation is left over from the
    // old animation list.
    StackBase::clear();
    gameTranslations.clear();
}

void AnimationStack2D::sort() {
    // The sort is stable, so animations of the same kind keep their insertion order, and kinds
    // sort by their enum value.
    std::stable_sort(animations.begin(), animations.end(),
                     [](const PositionAnimationPtr& a, const PositionAnimationPtr& b) {
                         return a->getKind() < b->getKind();
                     });
}

void AnimationStack2D::addAnimation(const PositionAnimationPtr& animation) {
    if (!animation) return;
    animations.push_back(animation);
    // Sorting runs before start, so a new animation can end up anywhere in the list, not only at
    // the end.
    if (autoSort) sort();
    if (!suspended) animation->start();
}

void AnimationStack2D::setAutoSort(bool sortOn) {
    // Turning sorting off keeps the current order; turning it on sorts at once.
    if (sortOn == autoSort) return;
    autoSort = sortOn;
    if (autoSort) sort();
}

void AnimationStack2D::merge(AnimationStack2D& other) {
    // Merging a stack into itself would duplicate its list, so it does nothing.
    if (&other == this) return;
    animations.insert(animations.end(), other.animations.begin(), other.animations.end());
    // other loses its animations but keeps its gameTranslations, which now point into this stack's
    // list.
    other.animations.clear();
    gameTranslations.insert(gameTranslations.end(), other.gameTranslations.begin(), other.gameTranslations.end());
    // Sorts whatever autoSort says.
    sort();
}

void AnimationStack2D::setGameTranslation(const math::Vector3& begin, const math::Vector3& end) {
    for (const auto& game : gameTranslations) game->setGameTranslation(begin, end);
}

void AnimationStack2D::initGameTranslation() {
    // clear resets neither autoSort nor suspended, so both are set here; suspended also keeps
    // later addAnimation calls from starting anything.
    clear();
    autoSort = true;
    suspended = true;
    // true makes a game translation. It goes into both lists so that setGameTranslation reaches
    // it.
    auto game = std::make_shared<TranslationAnimation2D>(true);
    game->setDuration(math::Range{2.0f, 2.0f});
    animations.push_back(game);
    gameTranslations.push_back(game);
}

bool AnimationStack2D::hasRotation() const {
    // Disabled animations do not count.
    return std::any_of(animations.begin(), animations.end(),
                       [](const PositionAnimationPtr& a) { return a->isEnabled() && a->isRotation(); });
}

bool AnimationStack2D::hasDepthAnimation() const {
    return std::any_of(animations.begin(), animations.end(),
                       [](const PositionAnimationPtr& a) { return a->isEnabled() && a->animatesDepth(); });
}

math::Matrix44 AnimationStack2D::getTransform() const {
    math::Matrix44 m = math::Matrix44::identity2D;
    // Each enabled transform is multiplied on the left of the running result. With the order scale
    // S, rotation R, translation T the product is T * R * S.
    for (const PositionAnimationPtr& a : animations)
        if (a->isEnabled()) m = a->getTransform() * m;
    return m;
}

u32 AnimationStack2D::getBinarySize() const {
    // 6 header bytes: two version bytes, the autoSort and suspended flags and the u16 count. Each
    // entry adds its type byte, so two entries of 20 and 30 bytes give 6 + 21 + 31 = 58.
    u32 size = 6;
    for (const PositionAnimationPtr& a : animations) size += 1 + a->getBinarySize();
    return size;
}

bool AnimationStack2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& tags) {
    clear();
    Reader r(cursor, remaining);
    // A version mismatch marks the reader bad; it is checked together with the other header fields
    // below.
    r.version(1, 1);
    const bool sortFlag = r.u8v() != 0;
    const bool suspendedFlag = r.u8v() != 0;
    const u16 count = r.u16v();
    // Every entry takes some bytes: a count beyond them is a broken record.
    if (!r.ok || u64(count) * kSmallestEntry > remaining) return false;
    // The flags are applied only after the header passed its checks, so a rejected record leaves
    // them as they were.
    autoSort = sortFlag;
    suspended = suspendedFlag;
    for (u16 i = 0; i < count; ++i) {
        const u8 type = r.u8v();
        // r shares cursor and remaining with the animation's own readBinary, so the type byte and
        // the entry are consumed in sequence.
        PositionAnimationPtr a = r.ok ? createPositionAnimation(type) : nullptr;
        if (!a || !a->readBinary(cursor, remaining, tags)) {
            // A bad entry empties the stack; cursor and remaining stay wherever the failure left
            // them.
            clear();
            return false;
        }
        // The stored type byte, not the kind, picks out a game translation.
        if (type == ANIMATION_GAME_TRANSLATION)
            gameTranslations.push_back(std::static_pointer_cast<TranslationAnimation2D>(a));
        // Entries keep their stored order, and autoSort is not applied here.
        animations.push_back(a);
    }
    // start also refreshes the status flags through update.
    if (!suspended) start();
    return true;
}

bool AnimationStack2D::writeBinary(u8*& cursor, u32& remaining, code::ErrorStatus* parent) const {
    return writeStack(animations, getBinarySize(), {1, 1, autoSort ? u8(1) : u8(0), suspended ? u8(1) : u8(0)}, cursor,
                      remaining, parent);
}

bool AnimationStack2D::load(const fs::FilePtr& file) {
    clear();
    // The whole file is read into memory; a missing or empty file fails.
    const code::BufferPtr content = file ? fs::getFileContent(file) : nullptr;
    if (!content || content->getSize() <= 0) return false;
    const u8* cursor = content->getData();
    u32 remaining = static_cast<u32>(content->getSize());
    return readBinary(cursor, remaining);
}

bool AnimationStack2D::save(const fs::FilePtr& file) const { return saveStack(*this, file); }

bool AnimationStack2D::readXML(const XmlNode* node, const TagSet& tags) {
    clear();
    if (!node) return false;
    bool sortFlag = true, suspendedFlag = false;
    // The defaults are autosort on and not suspended; a malformed value fails the whole read.
    if (!readBool(node, "autosort", true, sortFlag) || !readBool(node, "suspended", false, suspendedFlag))
        return false;
    // Set before any child is read, so each addAnimation sorts as it goes.
    setAutoSort(sortFlag);
    // suspended decides whether addAnimation starts each child.
    suspended = suspendedFlag;
    return readStackElement(*this, node, [&](const XmlNode* child) {
        // A translation without a begin is a game translation; any other
        // unknown name reads as a translation.
        const bool game =
            child->name == "gametranslation" || (child->name == "translation" && !child->getChild("begin"));
        PositionAnimationPtr a = game ? std::make_shared<TranslationAnimation2D>(true)
                                      : createPositionAnimation(child->name);
        // On failure a was never added, and readStackElement then clears the stack.
        if (!a->readXML(child, tags)) return false;
        // Recorded before addAnimation, so both lists hold the same pointer.
        if (game) gameTranslations.push_back(std::static_pointer_cast<TranslationAnimation2D>(a));
        addAnimation(a);
        return true;
    });
}

bool AnimationStack2D::writeXML(XmlNode* node) const {
    if (!node) return false;
    node->setAttribute("autosort", autoSort ? "true" : "false");
    node->setAttribute("suspended", suspended ? "true" : "false");
    return writeStackElement(*this, node, positionElementName);
}

// ---------------------------------------------------------------- ColorAnimationStack2D

void ColorAnimationStack2D::addAnimation(const ColorAnimationPtr& animation) {
    if (!animation) return;
    animations.push_back(animation);
    if (!suspended) animation->start();
}

void ColorAnimationStack2D::merge(ColorAnimationStack2D& other) {
    // A colour stack keeps no order, so merging does not sort.
    if (&other == this) return;
    animations.insert(animations.end(), other.animations.begin(), other.animations.end());
    other.animations.clear();
}

renderer::ColorRGBA ColorAnimationStack2D::getColor(const renderer::ColorRGBA& base) const {
    // An empty stack returns base unchanged; a stack with only disabled animations gets the same
    // result through zero sums.
    if (animations.empty()) return base;
    f32 sums[4] = {};
    for (const ColorAnimationPtr& a : animations) {
        if (!a->isEnabled()) continue;
        f32 c[4];
        a->getColor(c);
        // The offsets of all enabled animations are summed before scaling.
        for (int i = 0; i < 4; ++i) sums[i] += c[i];
    }
    const u8 in[4] = {base.r, base.g, base.b, base.a};
    u8 out[4];
    for (int i = 0; i < 4; ++i) {
        // For example, a base of 100 with a sum of 0.2 gives 151, and with a sum of -0.5 gives
        // -27.5, which is clamped to 0.
        const f32 v = f32(in[i]) + sums[i] * 255.0f;
        // A NaN keeps the base channel. The cast truncates, so 125.5 becomes 125.
        out[i] = std::isnan(v) ? in[i] : static_cast<u8>(std::clamp(v, 0.0f, 255.0f));
    }
    return {out[0], out[1], out[2], out[3]};
}

u32 ColorAnimationStack2D::getBinarySize() const {
    // 5 header bytes: version 1 0, the suspended flag and the u16 count; colour entries have no
    // type byte.
    u32 size = 5;
    for (const ColorAnimationPtr& a : animations) size += a->getBinarySize();
    return size;
}

bool ColorAnimationStack2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& tags) {
    clear();
    Reader r(cursor, remaining);
    r.version(1, 0);
    const bool suspendedFlag = r.u8v() != 0;
    const u16 count = r.u16v();
    // A count that even the smallest entries could not fit in the bytes left is rejected before
    // anything is allocated.
    if (!r.ok || u64(count) * kSmallestColor > remaining) return false;
    suspended = suspendedFlag;
    for (u16 i = 0; i < count; ++i) {
        auto a = std::make_shared<ColorAnimation2D>();
        if (!a->readBinary(cursor, remaining, tags)) {
            clear();
            return false;
        }
        animations.push_back(a);
    }
    if (!suspended) start();
    return true;
}

bool ColorAnimationStack2D::writeBinary(u8*& cursor, u32& remaining, code::ErrorStatus* parent) const {
    return writeStack(animations, getBinarySize(), {1, 0, suspended ? u8(1) : u8(0)}, cursor, remaining, parent);
}

bool ColorAnimationStack2D::load(const fs::FilePtr& file) {
    clear();
    // Only the 5-byte header is read here; each animation then reads its own part straight from
    // the file, so the file position must follow on entry by entry.
    u8 header[5];
    if (!file || fs::read(file, header, 5) != 5) return false;
    const u8* cursor = header;
    u32 remaining = 5;
    Reader r(cursor, remaining);
    r.version(1, 0);
    const bool suspendedFlag = r.u8v() != 0;
    const u16 count = r.u16v();
    if (!r.ok) return false;
    suspended = suspendedFlag;
    for (u16 i = 0; i < count; ++i) {
        auto a = std::make_shared<ColorAnimation2D>();
        if (!a->load(file)) {
            clear();
            return false;
        }
        animations.push_back(a);
    }
    return true;
}

bool ColorAnimationStack2D::save(const fs::FilePtr& file) const { return saveStack(*this, file); }

bool ColorAnimationStack2D::readXML(const XmlNode* node, const TagSet& tags) {
    clear();
    if (!node) return false;
    bool suspendedFlag = false;
    if (!readBool(node, "suspended", false, suspendedFlag)) return false;
    suspended = suspendedFlag;
    return readStackElement(*this, node, [&](const XmlNode* child) {
        auto a = std::make_shared<ColorAnimation2D>();
        if (!a->readXML(child, tags)) return false;
        addAnimation(a);
        return true;
    });
}

bool ColorAnimationStack2D::writeXML(XmlNode* node) const {
    if (!node) return false;
    node->setAttribute("suspended", suspended ? "true" : "false");
    return writeStackElement(*this, node, colorElementName);
}

// ---------------------------------------------------------------- loader

std::unique_ptr<AnimationStack2D> loadAnimationStack(const std::string& baseName) {
    auto stack = std::make_unique<AnimationStack2D>();
    const std::string binary = baseName + ".2dab";
    // The binary file wins whenever it exists. If it fails to load, the result is null and the XML
    // file is not tried.
    if (fs::fileExists(binary, fs::DATA_FILE_SYSTEM)) {
        if (!stack->load(fs::open(binary, fs::MODE_READ, fs::DATA_FILE_SYSTEM))) return nullptr;
        return stack;
    }
    xml::XmlDocument document(baseName + ".2dax", fs::DATA_FILE_SYSTEM);
    // A document without a root yields null.
    if (!document.getRoot() || !stack->readXML(document.getRoot())) return nullptr;
    return stack;
}

} // namespace qx::engine::anim2d
