/*
 * Tests reading and writing 2D animation stacks as XML elements and as binary records, and loading
 * them from files. describe and describeStack render every setting of a stack as text, so two
 * stacks are compared as strings, with or without tags. toBinary and fromBinary wrap writeBinary
 * and readBinary with a cursor and a remaining count. The fixture writes XML text into its own
 * in-memory file system before parsing it, and resets the static flip-Y switch after each test.
 * Damaged records and elements must be refused with the stack left empty, and the loader must
 * prefer the binary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlWriter.h"
#include "tests/qx/engine/anim2d/RecordFixtures.h"

using namespace qx;
using namespace qx::engine::anim2d;
using namespace qx::engine::anim2d::test;

namespace {

// Every kind, tags on the stack and on an animation, items overriding a preset.
const char* kStackXml = R"xml(<?xml version="1.0"?>
<animationstack autosort="true" suspended="false">
  <tag name="level"/>
  <scale duration="r(0.5),(1)" delay="r(0.25)" preset="oscillating" tweening="back" looping="false">
    <begin scale="1"/>
    <end scale="r(1.5),(2)"/>
    <tag name="intro"/>
  </scale>
  <translation duration="2" timing="easein" direction="backward" looping="true">
    <begin x="r(-4),(4)" y="10"/>
    <end x="0" y="r(20)" z="r(-1)"/>
  </translation>
  <translation duration="1"/>
  <gametranslation duration="3"/>
  <rotation duration="1" preset="pingpong">
    <begin rotation="0"/>
    <end rotation="90"/>
  </rotation>
  <particles file="fx/sparks.trigger" duration="0.5" delay="0.1"/>
</animationstack>
)xml";

// Prints five significant digits, so 0.1234567 becomes 0.12346.
std::string number(f32 v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.5g", static_cast<double>(v));
    return text;
}

std::string text(const math::Range& r) { return "{" + number(r.min) + "," + number(r.max) + "}"; }

// What an animation holds, numbers to five digits (the text form keeps six).
std::string describe(const Animation2D& a, bool withTags) {
    // The common settings come first: kind, the duration and delay ranges, then the timing,
    // tweening and direction numbers, and loop when it is set.
    std::string s = std::to_string(a.getKind()) + " d" + text(a.getDurationRange()) + " w" + text(a.getDelayRange()) +
                    " t" + std::to_string(a.getTiming()) + " e" + std::to_string(a.getTweening()) + " r" +
                    std::to_string(a.getDirection()) + (a.isLooping() ? " loop" : "");
    if (auto* t = dynamic_cast<const TranslationAnimation2D*>(&a)) {
        s += t->isGameTranslation() ? " game" : "";
        // A game translation has no ranges to print.
        if (!t->isGameTranslation())
            for (int i = 0; i < 6; ++i) s += " " + text(t->getRanges()[i]);
    } else if (auto* b = dynamic_cast<const BeginEndAnimation2D*>(&a)) {
        s += " " + text(b->getBeginRange()) + " " + text(b->getEndRange());
    } else if (auto* p = dynamic_cast<const ParticleAnimation2D*>(&a)) {
        s += " " + p->getFile();
    } else if (auto* c = dynamic_cast<const ColorAnimation2D*>(&a)) {
        for (int i = 0; i < 8; ++i) s += " " + text(c->getRanges()[i]);
    }
    // Tags are optional because XML keeps none, and a record re-read from binary has no tag names
    // to write.
    if (withTags)
        for (const TagHash& h : a.getTags()) s += " #" + std::to_string(h.value);
    return s + "\n";
}

template <typename Stack>
std::string describeStack(const Stack& stack, bool withTags) {
    std::string s;
    // Only AnimationStack2D has auto-sort and game translations. if constexpr keeps this line out
    // of the colour stack instantiation.
    if constexpr (std::is_same_v<Stack, AnimationStack2D>)
        s += std::string(stack.getAutoSort() ? "sorted" : "") + " games " +
             std::to_string(stack.getGameTranslations().size()) + "\n";
    s += stack.isSuspended() ? "suspended\n" : "";
    for (const auto& a : stack.getAnimations()) s += describe(*a, withTags);
    return s;
}

template <typename Stack>
std::vector<u8> toBinary(const Stack& stack) {
    // The buffer is sized by getBinarySize. remaining must reach 0, so the predicted size must
    // equal exactly what writeBinary writes.
    std::vector<u8> bytes(stack.getBinarySize());
    u8* cursor = bytes.data();
    u32 remaining = static_cast<u32>(bytes.size());
    code::ErrorStatus status;
    EXPECT_TRUE(stack.writeBinary(cursor, remaining, &status));
    EXPECT_EQ(remaining, 0u);
    return bytes;
}

template <typename Stack>
bool fromBinary(Stack& stack, const std::vector<u8>& bytes) {
    const u8* cursor = bytes.data();
    u32 remaining = static_cast<u32>(bytes.size());
    // cursor and remaining are not checked afterwards, so bytes left unread do not cause a failure
    // here.
    return stack.readBinary(cursor, remaining);
}

class Anim2dFiles : public ::testing::Test {
protected:
    // setFlipY is a static switch; resetting it keeps one test's setting out of the next test.
    void TearDown() override { TranslationAnimation2D::setFlipY(false); }

    // Reads an element (the root of the text) into a fresh stack.
    template <typename Stack>
    bool fromXml(Stack& stack, const std::string& xmlText) {
        // Each call replaces t.xml, so one test can parse several texts in a row.
        files->addFile("t.xml", xmlText);
        xml::XmlDocument document("t.xml", fs::MemoryFileSystem::TEST_ID);
        // Text with no root element fails before readXML is ever called.
        return document.getRoot() && stack.readXML(document.getRoot());
    }
    template <typename Stack>
    std::string toXml(const Stack& stack) {
        // writeXML fills the given root node, which is then turned into text.
        xml::XmlNode root("animationstack");
        EXPECT_TRUE(stack.writeXML(&root));
        return xml::toXmlText(root);
    }

    // gtest builds a fresh fixture for each test, so every test starts with an empty file system.
    std::shared_ptr<fs::MemoryFileSystem> files = fs::MemoryFileSystem::create();
};

} // namespace

TEST_F(Anim2dFiles, RangeTextForms) {
    struct Case {
        const char* text;
        math::Range range;
        const char* written;
    };
    const Case cases[] = {
        {"r(0.5)", {0.0f, 0.5f}, "r(0.5)"},
        {"r(-2)", {-2.0f, 0.0f}, "r(-2)"},
        {"r(1),(3)", {1.0f, 3.0f}, "r(1),(3)"},
        {"r(3),(1)", {1.0f, 3.0f}, "r(1),(3)"},
        {"2", {2.0f, 2.0f}, "2"},
        {"0.1234567", {0.1234567f, 0.1234567f}, "0.123457"},
    };
    // r(x) runs from 0 to x on either side of 0, and r(a),(b) is sorted. A plain number is a
    // single value, and writing keeps six significant digits.
    for (const Case& c : cases) {
        EXPECT_EQ(str::parseRange(c.text), c.range) << c.text;
        EXPECT_EQ(formatRange(c.range), c.written) << c.text;
    }
}

TEST_F(Anim2dFiles, StackRoundTripsInBothForms) {
    AnimationStack2D read;
    ASSERT_TRUE(fromXml(read, kStackXml));
    const std::string original = describeStack(read, true);
    // Auto-sort moves the animations out of file order. The scale, first in the XML, is read at
    // index 4 and the rotation at index 3.
    EXPECT_EQ(read.getAnimations().size(), 6u);
    // The gametranslation element and the translation without begin both count as game
    // translations.
    EXPECT_EQ(read.getGameTranslations().size(), 2u);
    // Items override the preset; an unset tweening stays quad.
    const Animation2D& scaleAnimation = *read.getAnimations()[4];
    EXPECT_EQ(scaleAnimation.getKind(), KIND_SCALE);
    // The timing comes from the oscillating preset, while looping comes from the item's own
    // attribute.
    EXPECT_EQ(scaleAnimation.getTiming(), TIME_EASE_ENDS);
    EXPECT_FALSE(scaleAnimation.isLooping());
    EXPECT_EQ(scaleAnimation.getTweening(), tween::TWEEN_BACK);
    // Stack tags reach every animation; the scale keeps its own too.
    EXPECT_EQ(scaleAnimation.getTags(), (TagSet{TagHash("level"), TagHash("intro")}));
    EXPECT_EQ(read.getAnimations()[5]->getTags(), TagSet{TagHash("level")});
    // 90 degrees in radians.
    const auto& rotationAnimation = static_cast<const RotationAnimation2D&>(*read.getAnimations()[3]);
    EXPECT_FLOAT_EQ(rotationAnimation.getEndRange().min, 1.5707961f);

    // Binary: everything, tags included (their names came from the XML).
    const std::vector<u8> bytes = toBinary(read);
    AnimationStack2D binary;
    ASSERT_TRUE(fromBinary(binary, bytes));
    EXPECT_EQ(describeStack(binary, true), original);
    // Written again, a binary-read record carries no tag names.
    AnimationStack2D again;
    ASSERT_TRUE(fromBinary(again, toBinary(binary)));
    EXPECT_EQ(describeStack(again, false), describeStack(read, false));
    EXPECT_TRUE(again.getAnimations()[0]->getTags().empty());

    // XML: everything but the tags, numbers to six digits.
    const std::string written = toXml(read);
    // The rotation is stored in radians but written back in degrees.
    EXPECT_NE(written.find("rotation=\"90\""), std::string::npos);
    AnimationStack2D xmlRead;
    ASSERT_TRUE(fromXml(xmlRead, written));
    EXPECT_EQ(describeStack(xmlRead, false), describeStack(read, false));
    // Writing is stable: the text of a re-read stack equals the first text written.
    EXPECT_EQ(toXml(xmlRead), written);

    // Copies write the same record.
    EXPECT_EQ(toBinary(*read.clone()), bytes);
}

TEST_F(Anim2dFiles, LoaderPrefersTheBinaryFile) {
    // Files written through fs::open with DATA_FILE_SYSTEM land in this file system, as contents
    // shows below, and loadAnimationStack finds them there.
    auto data = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
    ASSERT_TRUE(data);
    AnimationStack2D source;
    ASSERT_TRUE(fromXml(source, kStackXml));
    {
        fs::FilePtr out = fs::open("anim/both.2dab", fs::MODE_WRITE, fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(source.save(out));
    }
    // Next to the binary file sits an XML file for an empty stack. Matching the source proves the
    // binary file was the one read.
    data->addFile("anim/both.2dax", "<animationstack/>");
    data->addFile("anim/xml.2dax", toXml(source));

    // The name is given without an extension; the loader finds the .2dab and .2dax files for it.
    auto both = loadAnimationStack("anim/both");
    ASSERT_TRUE(both);
    EXPECT_EQ(describeStack(*both, true), describeStack(source, true));
    auto fromText = loadAnimationStack("anim/xml");
    ASSERT_TRUE(fromText);
    EXPECT_EQ(describeStack(*fromText, false), describeStack(source, false));
    // The stack is not suspended, so loading starts it.
    EXPECT_EQ(fromText->getAnimations()[0]->isPlaying(), true);  // not suspended: started

    // A broken binary file fails even with good XML beside it.
    std::string broken = data->contents("anim/both.2dab");
    broken.resize(broken.size() - 1);
    data->addFile("anim/both.2dab", broken);
    EXPECT_EQ(loadAnimationStack("anim/both"), nullptr);
    EXPECT_EQ(loadAnimationStack("anim/none"), nullptr);
    data->addFile("anim/empty.2dax", "");
    // An empty XML file fails just like a missing one.
    EXPECT_EQ(loadAnimationStack("anim/empty"), nullptr);
}

TEST_F(Anim2dFiles, DamagedRecordsAreRefused) {
    // A scale and a particle animation, the latter tagged a, make a valid stack of two animations.
    const auto good = [] {
        Common tagged;
        tagged.tags = {"a"};
        return stackRecord({{ANIMATION_SCALE, beginEndRecord({1, 1}, {2, 2})},
                            {ANIMATION_PARTICLES, particleRecord("fx", tagged)}});
    };
    AnimationStack2D stack;
    // The intact record reads, so each failure below comes from its single change.
    ASSERT_TRUE(fromBinary(stack, good().bytes));
    ASSERT_EQ(stack.getAnimations().size(), 2u);

    // A scale record whose common part has one change.
    auto withCommon = [](auto change) {
        Common c;
        change(c);
        return stackRecord({{ANIMATION_SCALE, beginEndRecord({1, 1}, {2, 2}, c)}});
    };
    BE manyTags;  // 1000 names announced, none there
    // The scale record is written by hand. Its last two bytes, from the empty common part, are
    // replaced by the u16 value 1000.
    manyTags.u8v(1).u8v(1).range({1, 1}).range({2, 2}).append(common({})).bytes.resize(manyTags.bytes.size() - 2);
    manyTags.u16v(1000);
    BE longName;  // a name of 300 bytes with 3 there
    longName.u8v(1).u8v(0).u16v(300).u8v('a').u8v('b').u8v('c');
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const struct {
        const char* name;
        BE bytes;
    } cases[] = {
        {"stack version 1.0", stackRecord({{ANIMATION_SCALE, beginEndRecord({1, 1}, {2, 2})}}, true, false, -1, 0)},
        {"two announced, one there", stackRecord({{ANIMATION_SCALE, beginEndRecord({1, 1}, {2, 2})}}, true, false, 2)},
        {"type 5", stackRecord({{5, beginEndRecord({1, 1}, {2, 2})}})},
        {"65535 announced", stackRecord({}, true, false, 65535)},
        {"tag count beyond the bytes", stackRecord({{ANIMATION_SCALE, manyTags}})},
        {"name beyond the bytes", stackRecord({{ANIMATION_PARTICLES, longName}})},
        {"empty particle file", stackRecord({{ANIMATION_PARTICLES, particleRecord("")}})},
        {"NaN range", stackRecord({{ANIMATION_SCALE, beginEndRecord({nan, 1}, {2, 2})}})},
        {"infinite range", stackRecord({{ANIMATION_SCALE, beginEndRecord({1, 1}, {2, inf})}})},
        {"NaN duration", withCommon([&](Common& c) { c.duration = {1, nan}; })},
        {"negative duration", withCommon([](Common& c) { c.duration = {-1, 1}; })},
        {"negative delay", withCommon([](Common& c) { c.delay = {-0.5f, -0.5f}; })},
        {"timing 5", withCommon([](Common& c) { c.timing = 5; })},
        {"tweening 10", withCommon([](Common& c) { c.tweening = 10; })},
        {"direction 4", withCommon([](Common& c) { c.direction = 4; })},
        {"common version 1.2", withCommon([](Common& c) { c.minor = 2; })},
        {"kind version", stackRecord({{ANIMATION_TRANSLATION, beginEndRecord({1, 1}, {2, 2})}})},
    };
    for (const auto& c : cases) {
        AnimationStack2D s;
        EXPECT_FALSE(fromBinary(s, c.bytes.bytes)) << c.name;
        // A refused record leaves the stack empty; nothing read before the damage is kept.
        EXPECT_TRUE(s.isEmpty()) << c.name;
    }
    // Cut anywhere, the record fails.
    const std::vector<u8> whole = good().bytes;
    // Every prefix must fail, from 0 bytes up to one byte short of the whole record.
    for (size_t n = 0; n < whole.size(); ++n) {
        AnimationStack2D s;
        EXPECT_FALSE(fromBinary(s, std::vector<u8>(whole.begin(), whole.begin() + n))) << n;
    }
    // A range stored upside down reads sorted.
    AnimationStack2D upside;
    ASSERT_TRUE(fromBinary(upside, stackRecord({{ANIMATION_SCALE, beginEndRecord({3, 1}, {2, 2})}}).bytes));
    EXPECT_EQ(static_cast<const ScaleAnimation2D&>(*upside.getAnimations()[0]).getBeginRange(),
              (math::Range{1, 3}));

    // The writer refuses a buffer too small, and values outside the tables.
    std::vector<u8> small(stack.getBinarySize() - 1);
    u8* cursor = small.data();
    u32 remaining = static_cast<u32>(small.size());
    code::ErrorStatus status;
    // With one byte too few, the writer fails, sets the error and leaves remaining unchanged.
    EXPECT_FALSE(stack.writeBinary(cursor, remaining, &status));
    EXPECT_TRUE(status.isError());
    EXPECT_EQ(remaining, small.size());
    // 7 lies outside the timing table, so the write fails even with enough room; a null status is
    // accepted.
    stack.getAnimations()[0]->setTiming(7);
    std::vector<u8> room(stack.getBinarySize());
    cursor = room.data();
    remaining = static_cast<u32>(room.size());
    EXPECT_FALSE(stack.writeBinary(cursor, remaining, nullptr));
}

TEST_F(Anim2dFiles, XmlElementsRefusedAndMapped) {
    const struct {
        const char* name;
        const char* element;
    } refused[] = {
        {"no duration", "<scale><begin scale='1'/><end scale='2'/></scale>"},
        {"empty duration", "<scale duration=''><begin scale='1'/><end scale='2'/></scale>"},
        {"bad duration", "<scale duration='r(1'><begin scale='1'/><end scale='2'/></scale>"},
        {"NaN duration", "<scale duration='nan'><begin scale='1'/><end scale='2'/></scale>"},
        {"negative duration", "<scale duration='r(-1)'><begin scale='1'/><end scale='2'/></scale>"},
        {"negative delay", "<scale duration='1' delay='-2'><begin scale='1'/><end scale='2'/></scale>"},
        {"preset", "<scale duration='1' preset='bounce'><begin scale='1'/><end scale='2'/></scale>"},
        {"timing", "<scale duration='1' timing='fast'><begin scale='1'/><end scale='2'/></scale>"},
        {"direction", "<scale duration='1' direction='up'><begin scale='1'/><end scale='2'/></scale>"},
        {"looping", "<scale duration='1' looping='yes'><begin scale='1'/><end scale='2'/></scale>"},
        {"tag without name", "<scale duration='1'><begin scale='1'/><end scale='2'/><tag/></scale>"},
        {"no end", "<rotation duration='1'><begin rotation='1'/></rotation>"},
        {"end without value", "<scale duration='1'><begin scale='1'/><end/></scale>"},
        {"translation without y", "<translation duration='1'><begin x='1'/><end x='1' y='2'/></translation>"},
        {"translation without end", "<translation duration='1'><begin x='1' y='1'/></translation>"},
        {"particles without file", "<particles duration='1'/>"},
        {"particles with empty file", "<particles duration='1' file=''/>"},
    };
    for (const auto& c : refused) {
        AnimationStack2D stack;
        // Each bad element follows a valid scale, and the whole stack is still refused and left
        // empty.
        EXPECT_FALSE(fromXml(stack, std::string("<animationstack><scale duration='1'><begin scale='1'/>"
                                                "<end scale='2'/></scale>") +
                                        c.element + "</animationstack>"))
            << c.name;
        EXPECT_TRUE(stack.isEmpty()) << c.name;
    }
    AnimationStack2D stack;
    // yes and 1 are refused where true or false is expected, and a tag on the stack needs a name.
    EXPECT_FALSE(fromXml(stack, "<animationstack autosort='yes'/>"));
    EXPECT_FALSE(fromXml(stack, "<animationstack suspended='1'/>"));
    EXPECT_FALSE(fromXml(stack, "<animationstack><tag/></animationstack>"));

    // Names outside the tables that map instead: tweening to sine, an
    // unknown element to a translation, a translation without begin to a
    // game translation (written back the same way).
    ASSERT_TRUE(fromXml(stack, "<animationstack suspended='true'>"
                               "<scale duration='1' tweening='Bounce'><begin scale='1'/><end scale='2'/></scale>"
                               "<sprite duration='1'><begin x='1' y='2'/><end x='3' y='4'/></sprite>"
                               "<translation duration='1'/></animationstack>"));
    // Here the stack reorders too: the sprite ends up first, the bare translation second and the
    // scale last.
    ASSERT_EQ(stack.getAnimations().size(), 3u);
    EXPECT_EQ(stack.getAnimations()[2]->getTweening(), tween::TWEEN_SINE);
    EXPECT_EQ(stack.getAnimations()[0]->getAnimationType(), ANIMATION_TRANSLATION);
    EXPECT_EQ(stack.getAnimations()[1]->getAnimationType(), ANIMATION_GAME_TRANSLATION);
    EXPECT_EQ(stack.getGameTranslations().size(), 1u);
    EXPECT_FALSE(stack.getAnimations()[0]->isPlaying());  // suspended
    AnimationStack2D back;
    ASSERT_TRUE(fromXml(back, toXml(stack)));
    // The mapped types write back in a form that reads as the same stack.
    EXPECT_EQ(describeStack(back, false), describeStack(stack, false));
}

TEST_F(Anim2dFiles, ColourStackRecordsAndElements) {
    ColorAnimationStack2D stack;
    ASSERT_TRUE(fromXml(stack, "<colorstack suspended='true'><tag name='hud'/>"
                               "<color duration='1'><begin r='r(0),(255)' a='0.5'/><end g='51'/><tag name='x'/></color>"
                               "<color duration='2' looping='true'><begin/><end b='r(-255)'/></color>"
                               "</colorstack>"));
    ASSERT_EQ(stack.getAnimations().size(), 2u);
    // Channels r, g and b are divided by 255: r 0..255 becomes 0..1 and g 51 becomes 0.2, while
    // alpha keeps 0.5. Indices 0 to 3 are begin r, g, b, a and 4 to 7 are the end ones.
    EXPECT_EQ(stack.getAnimations()[0]->getRanges()[0], (math::Range{0.0f, 1.0f}));
    EXPECT_EQ(stack.getAnimations()[0]->getRanges()[3], (math::Range{0.5f, 0.5f}));
    EXPECT_EQ(stack.getAnimations()[0]->getRanges()[5], (math::Range{0.2f, 0.2f}));
    // Both the stack tag and the animation's own tag are kept.
    EXPECT_EQ(stack.getAnimations()[0]->getTags(), (TagSet{TagHash("hud"), TagHash("x")}));
    const std::string original = describeStack(stack, true);

    // Saved and loaded animation by animation, each record by its real size
    // (the tag names make them longer than the fixed part).
    {
        // save writes into the fixture's file system under TEST_ID, and load below reads it back.
        fs::FilePtr out = fs::open("c.bin", fs::MODE_WRITE, fs::MemoryFileSystem::TEST_ID);
        ASSERT_TRUE(stack.save(out));
    }
    ColorAnimationStack2D loaded;
    ASSERT_TRUE(loaded.load(fs::open("c.bin", fs::MODE_READ, fs::MemoryFileSystem::TEST_ID)));
    EXPECT_EQ(describeStack(loaded, true), original);
    // suspended='true' survives the file, so the loaded animations are not started.
    EXPECT_FALSE(loaded.getAnimations()[0]->isPlaying());
    ColorAnimationStack2D fromRecord;
    // The same stack passed as one record, without a file, gives the same result.
    ASSERT_TRUE(fromBinary(fromRecord, toBinary(stack)));
    EXPECT_EQ(describeStack(fromRecord, true), original);

    ColorAnimationStack2D xmlBack;
    ASSERT_TRUE(fromXml(xmlBack, toXml(stack)));
    EXPECT_EQ(describeStack(xmlBack, false), describeStack(stack, false));

    // Version 1.1 and a cut file are refused.
    ColorAnimationStack2D bad;
    EXPECT_FALSE(fromBinary(bad, colorStackRecord({colorRecord(std::vector<math::Range>(8))}, false, 1).bytes));
    std::string cut = files->contents("c.bin");
    // Cutting three bytes from the saved file makes load fail and leaves the stack empty.
    cut.resize(cut.size() - 3);
    files->addFile("cut.bin", cut);
    EXPECT_FALSE(bad.load(fs::open("cut.bin", fs::MODE_READ, fs::MemoryFileSystem::TEST_ID)));
    EXPECT_TRUE(bad.isEmpty());
}

TEST_F(Anim2dFiles, FlipYMirrorsTheYRangesOfBothForms) {
    // Flip-Y negates each y range and sorts it again, so {1, 3} becomes {-3, -1} and {-2, 5}
    // becomes {-5, 2}.
    TranslationAnimation2D::setFlipY(true);
    AnimationStack2D fromRecord, fromElement;
    // The six ranges are begin x, y, z then end x, y, z, so the y ranges sit at indices 1 and 4.
    ASSERT_TRUE(fromBinary(fromRecord, stackRecord({{ANIMATION_TRANSLATION,
                                                     translationRecord({{0, 0}, {1, 3}, {0, 0}, {0, 0}, {-2, 5}, {0, 0}})}})
                                           .bytes));
    ASSERT_TRUE(fromXml(fromElement, "<animationstack><translation duration='1'><begin x='0' y='r(1),(3)'/>"
                                     "<end x='0' y='r(-2),(5)'/></translation></animationstack>"));
    // The record and the element must give the same flipped ranges.
    for (const AnimationStack2D* s : {&fromRecord, &fromElement}) {
        const auto& t = static_cast<const TranslationAnimation2D&>(*s->getAnimations()[0]);
        EXPECT_EQ(t.getRanges()[1], (math::Range{-3, -1}));
        EXPECT_EQ(t.getRanges()[4], (math::Range{-5, 2}));
    }
}
