/*
 * Tests the XmlParse helpers that turn element attributes into numbers, strings, ranges, colours,
 * and vector, point and rectangle types. parseAttribute, parse and parseChild take an ErrorStatus
 * parent: a failure sets it and the helper returns a fallback value. A parent already in error
 * makes the helper return that fallback without reading. With a parent given, grouped types fall
 * back as a whole when one field is missing or bad. The read helpers instead answer a bool and
 * zero their output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlParse.h"

using namespace qx;
using namespace qx::xml;
using code::ErrorStatus;
using engine::renderer::ColorRGB;
using engine::renderer::ColorRGBA;

namespace {

class XmlParseTest : public ::testing::Test {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(); }

    // The root element of an inline document.
    const XmlNode* element(const std::string& text) {
        files->addFile("e.xml", text);
        // Documents are kept until the fixture ends, so a node returned earlier stays valid after
        // later calls.
        docs.push_back(std::make_unique<XmlDocument>("e.xml", fs::MemoryFileSystem::TEST_ID));
        return docs.back()->getRoot();
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
    std::vector<std::unique_ptr<XmlDocument>> docs;
};

TEST_F(XmlParseTest, SingleAttributes) {
    // Each integer type is read up to its own limits. ' 42' shows that a leading space is accepted
    // for s32.
    const XmlNode* e = element("<e b='true' s8='-128' u8='255' big='256' f='2.5' r='r(4),(1)' s='text' "
                               "u16='65535' s16='-3' u32='4000000000' s32=' 42'/>");
    ErrorStatus status;
    EXPECT_TRUE(parseAttribute<bool>(e, "b", &status));
    EXPECT_EQ(parseAttribute<s8>(e, "s8", &status), -128);
    EXPECT_EQ(parseAttribute<u8>(e, "u8", &status), 255);
    EXPECT_EQ(parseAttribute<u16>(e, "u16", &status), 65535);
    EXPECT_EQ(parseAttribute<s16>(e, "s16", &status), -3);
    EXPECT_EQ(parseAttribute<u32>(e, "u32", &status), 4000000000u);
    EXPECT_EQ(parseAttribute<s32>(e, "s32", &status), 42);
    EXPECT_FLOAT_EQ(parseAttribute<f32>(e, "f", &status), 2.5f);
    EXPECT_EQ(parseAttribute<math::Range>(e, "r", &status), math::Range(1.0f, 4.0f));
    EXPECT_EQ(parseAttribute<std::string>(e, "s", &status), "text");
    EXPECT_FALSE(status.isError());

    // 256 does not fit a u8, so the fallback 0 is returned and the status turns to error.
    EXPECT_EQ(parseAttribute<u8>(e, "big", &status), 0);  // out of range
    EXPECT_TRUE(status.isError());

    ErrorStatus missing;
    // A missing attribute and a null node both count as errors here, unlike in
    // parseOptionalAttribute.
    EXPECT_EQ(parseAttribute<std::string>(e, "none", &missing), "");
    EXPECT_TRUE(missing.isError());
    ErrorStatus nullNode;
    EXPECT_EQ(parseAttribute<s32>(nullptr, "x", &nullNode), 0);
    EXPECT_TRUE(nullNode.isError());
    // A null parent records nothing but still gives the fallback.
    EXPECT_EQ(parseAttribute<u8>(e, "big", nullptr), 0);
}

TEST_F(XmlParseTest, ParentInErrorReturnsFallbackWithoutReading) {
    const XmlNode* e = element("<e x='5' r='10' g='20' b='30' a='40'/>");
    ErrorStatus status;
    // With the parent already in error, even present attributes are not read: x='5' gives 0 and
    // the colour gives its opaque white fallback.
    status.setError();
    EXPECT_EQ(parseAttribute<s32>(e, "x", &status), 0);
    EXPECT_EQ(parse<ColorRGBA>(e, &status), ColorRGBA(255, 255, 255, 255));
    EXPECT_EQ(parseChild<math::Point2>(e, "missing", &status).second, false);
}

TEST_F(XmlParseTest, OptionalAttributes) {
    const XmlNode* e = element("<e empty='' bad='abc' good='12'/>");
    ErrorStatus status;
    // The second member tells whether the attribute had text. Empty, absent or a null node give
    // false and no error. A value that does not parse gives true, with fallback 0 and an error.
    EXPECT_EQ(parseOptionalAttribute<s32>(e, "empty", &status), std::make_pair(0, false));
    EXPECT_EQ(parseOptionalAttribute<s32>(e, "absent", &status), std::make_pair(0, false));
    EXPECT_EQ(parseOptionalAttribute<s32>(nullptr, "good", &status), std::make_pair(0, false));
    EXPECT_FALSE(status.isError());
    EXPECT_EQ(parseOptionalAttribute<s32>(e, "good", &status), std::make_pair(12, true));
    EXPECT_EQ(parseOptionalAttribute<s32>(e, "bad", &status), std::make_pair(0, true));
    EXPECT_TRUE(status.isError());
}

TEST_F(XmlParseTest, ColourWithoutAlpha) {
    const XmlNode* e = element("<c r='10' g='20' b='30'/>");
    ErrorStatus status;
    // Alpha is missing, so with a parent the whole colour falls back and the parent records an
    // error.
    EXPECT_EQ(parse<ColorRGBA>(e, &status), ColorRGBA(255, 255, 255, 255));
    EXPECT_TRUE(status.isError());
    // Without a parent nothing is reported and the missing channel reads 0.
    EXPECT_EQ(parse<ColorRGBA>(e, nullptr), ColorRGBA(10, 20, 30, 0));

    ErrorStatus ok;
    // ColorRGB needs no alpha, so the same element parses cleanly.
    EXPECT_EQ(parse<ColorRGB>(e, &ok), ColorRGB(10, 20, 30));
    EXPECT_FALSE(ok.isError());
}

TEST_F(XmlParseTest, GroupsFallBackAsAWhole) {
    const XmlNode* e = element("<v x='1.5' y='2' z='3' w='4' width='5'/>");
    {
        ErrorStatus status;
        EXPECT_EQ(parse<math::Vector2>(e, &status), math::Vector2(1.5f, 2.0f));
        EXPECT_EQ(parse<math::Vector3>(e, &status), math::Vector3(1.5f, 2.0f, 3.0f));
        EXPECT_EQ(parse<math::Vector4>(e, &status), math::Vector4(1.5f, 2.0f, 3.0f, 4.0f));
        // The first Quaternion constructor argument receives the w attribute, 4, followed by x, y
        // and z.
        EXPECT_EQ(parse<math::Quaternion>(e, &status), math::Quaternion(4.0f, 1.5f, 2.0f, 3.0f));
        EXPECT_FALSE(status.isError());
    }
    // Only x and y are present. Each group below needs a field that is missing, or, for the
    // integer Point2, parses x = 1.5, which is not an integer.
    const XmlNode* partial = element("<v x='1.5' y='2'/>");
    struct Case {
        const char* name;
        bool (*check)(const XmlNode*, ErrorStatus*);
    } cases[] = {
        {"Vector4", [](const XmlNode* n, ErrorStatus* s) { return parse<math::Vector4>(n, s) == math::Vector4(); }},
        {"Vector3", [](const XmlNode* n, ErrorStatus* s) { return parse<math::Vector3>(n, s) == math::Vector3(); }},
        {"Quaternion",
         [](const XmlNode* n, ErrorStatus* s) { return parse<math::Quaternion>(n, s) == math::Quaternion(); }},
        {"Point2 of reals",
         [](const XmlNode* n, ErrorStatus* s) { return parse<math::Point2>(n, s) == math::Point2(0, 0); }},
        {"PointRect", [](const XmlNode* n, ErrorStatus* s) {
             return parse<math::PointRect>(n, s) == math::PointRect(math::Point2(0, 0), 1, 1);
         }},
    };
    for (const Case& c : cases) {
        ErrorStatus status;
        EXPECT_TRUE(c.check(partial, &status)) << c.name;
        EXPECT_TRUE(status.isError()) << c.name;
    }

    ErrorStatus status;
    const XmlNode* rect = element("<r x='3' y='4' width='5'/>");
    // A missing height makes the rectangle fall back to its default, origin with width and height
    // 1, and the error is recorded.
    EXPECT_EQ(parse<math::PointRect>(rect, &status), math::PointRect(math::Point2(0, 0), 1, 1));
    EXPECT_TRUE(status.isError());
    ErrorStatus full;
    const XmlNode* rect2 = element("<r x='3' y='4' width='5' height='6'/>");
    // All point and rectangle fields here are integers, so every field parses and no error is set.
    EXPECT_EQ(parse<math::PointRect>(rect2, &full), math::PointRect(math::Point2(3, 4), 5, 6));
    EXPECT_EQ(parse<math::Point3>(element("<p x='1' y='-2' z='3'/>"), &full), math::Point3(1, -2, 3));
    EXPECT_FALSE(full.isError());
}

TEST_F(XmlParseTest, Children) {
    const XmlNode* e = element("<e><pos x='1' y='2'/><col r='1' g='2' b='3' a='4'/></e>");
    ErrorStatus status;
    // parseChild pairs the parsed value with whether the named child exists. A missing child or
    // null parent gives false without an error.
    EXPECT_EQ(parseChild<math::Point2>(e, "pos", &status), std::make_pair(math::Point2(1, 2), true));
    EXPECT_EQ(parseChild<ColorRGBA>(e, "col", &status), std::make_pair(ColorRGBA(1, 2, 3, 4), true));
    EXPECT_EQ(parseChild<math::Point2>(e, "nothing", &status), std::make_pair(math::Point2(0, 0), false));
    EXPECT_EQ(parseChild<math::Vector4>(nullptr, "pos", &status), std::make_pair(math::Vector4(), false));
    EXPECT_FALSE(status.isError());
    // A child that exists but lacks z answers true with a default vector, and only this case sets
    // the error.
    EXPECT_EQ(parseChild<math::Vector3>(e, "pos", &status), std::make_pair(math::Vector3(), true));
    EXPECT_TRUE(status.isError());
}

TEST_F(XmlParseTest, StandAloneReaders) {
    math::Vector2 v2(9.0f, 9.0f);
    // On failure the stand-alone readers set the output to zero rather than keep its previous 9s.
    EXPECT_FALSE(readVector2(element("<v x='1' y=''/>"), v2));
    EXPECT_EQ(v2, math::Vector2(0.0f, 0.0f));
    EXPECT_TRUE(readVector2(element("<v x='1' y='-2.5'/>"), v2));
    EXPECT_EQ(v2, math::Vector2(1.0f, -2.5f));

    math::Vector3 v3(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(readVector3(element("<v x='1' y='2' z='q'/>"), v3));
    EXPECT_EQ(v3, math::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(readVector3(element("<v x='1' y='2' z='3'/>"), v3));
    EXPECT_EQ(v3, math::Vector3(1.0f, 2.0f, 3.0f));

    math::Point2 p(9, 9);
    // readPoint2 needs integers, so 1.5 fails, and a null node fails too.
    EXPECT_FALSE(readPoint2(element("<p x='1.5' y='2'/>"), p));
    EXPECT_EQ(p, math::Point2(0, 0));
    EXPECT_FALSE(readPoint2(nullptr, p));
    EXPECT_TRUE(readPoint2(element("<p x='7' y='8'/>"), p));
    EXPECT_EQ(p, math::Point2(7, 8));
}

} // namespace
