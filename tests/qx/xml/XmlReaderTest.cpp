/*
 * Checks the XML reader token by token against small documents held in a memory file system, then
 * the free entity decoder and real-number scanner on their own. The fixture writes each text as
 * t.xml and opens the reader on it. It then collects the type and text of every token that read()
 * yields until read() returns false, so a test compares a whole document's tokens as one vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlReader.h"

using namespace qx;
using namespace qx::xml;

namespace {

// One read token. Defaulted equality and the stream operator below let EXPECT_EQ compare whole
// vectors and print type:'text' on a mismatch.
struct Token {
    s32 type;
    std::string text;
    bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) { return os << t.type << ":'" << t.text << "'"; }

class XmlReaderTest : public ::testing::Test {
protected:
    // A fresh memory file system for each test, so files added by one test are not seen by the
    // next.
    void SetUp() override { files = fs::MemoryFileSystem::create(); }

    bool open(const std::string& text) {
        files->addFile("t.xml", text);
        return reader.open("t.xml", fs::MemoryFileSystem::TEST_ID);
    }

    std::vector<Token> tokens(const std::string& text) {
        std::vector<Token> out;
        // Empty when the file does not open, so a failed open shows as a vector mismatch rather
        // than a crash.
        if (!open(text))
            return out;
        while (reader.read())
            out.push_back({reader.tokenType, reader.tokenText});
        return out;
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
    XmlFileReader reader;
};

TEST_F(XmlReaderTest, TokenKinds) {
    // The declaration and the doctype each give an empty TOKEN_DECLARATION, and the entity in text
    // is decoded but the CDATA body is not. The self-closed b yields only an open token, the close
    // keeps the space before its >, and text after the root is never returned.
    std::vector<Token> expected = {
        {TOKEN_DECLARATION, ""}, {TOKEN_DECLARATION, ""},      {TOKEN_ELEMENT_OPEN, "a"},
        {TOKEN_TEXT, " t&x "},   {TOKEN_CDATA, "<raw &amp;>"}, {TOKEN_ELEMENT_OPEN, "b"},
        {TOKEN_ELEMENT_CLOSE, "a "},
    };
    EXPECT_EQ(tokens("<?xml version='1.0'?>\n<!DOCTYPE x -->\n<a> t&amp;x <![CDATA[<raw &amp;>]]><b/></a >trailing"),
                     expected);
}

TEST_F(XmlReaderTest, DocumentTypeIsSkippedWholeBeforeTheRoot) {
    // Each doctype hides a > inside quotes, an internal subset, a comment or a processing
    // instruction, yet the reader must still skip to the true end of the doctype.
    const char* cases[] = {
        "<!DOCTYPE a>",
        "<!DOCTYPE a SYSTEM \"a.dtd\">",
        "<!DOCTYPE a PUBLIC \"-//X//DTD Y 1.0//EN\" 'http://x/y>z.dtd'>",
        "<!DOCTYPE a [\n  <!ELEMENT a (#PCDATA)>\n  <!ATTLIST a k CDATA \"]>\">\n]>",
        "<!DOCTYPE a [ <!ENTITY e '-->'> <!-- ]> --> <?pi ]> ?> ] >",
    };
    for (const char* doctype : cases) {
        const std::vector<Token> expected = {
            {TOKEN_DECLARATION, ""}, {TOKEN_DECLARATION, ""}, {TOKEN_ELEMENT_OPEN, "a"}, {TOKEN_TEXT, "x"},
            {TOKEN_ELEMENT_CLOSE, "a"},
        };
        EXPECT_EQ(tokens(std::string("<?xml version='1.0'?>\n") + doctype + "\n<a>x</a>"), expected) << doctype;
    }
    // Cut short: the reading ends there.
    for (const char* cut : {"<!DOCTYPE a [ <!ENTITY e 'x>", "<!DOCTYPE a [ <!-- ]> <a/>", "<!DOCTYPE a [ <a/>"})
        EXPECT_EQ(tokens(cut), (std::vector<Token>{{TOKEN_DECLARATION, ""}})) << cut;
}

TEST_F(XmlReaderTest, LineEndsReadAsNewlines) {
    // Raw CR LF and lone CR each read as one LF in attribute values, text and CDATA alike.
    ASSERT_TRUE(open("<a k='1\r\n2\r3'>x\r\ny\rz&#13;<![CDATA[p\r\nq]]></a>"));
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getAttribute("k"), "1\n2\n3");
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.tokenText, "x\ny\nz\r");  // a written reference stays a carriage return
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.tokenText, "p\nq");
}

TEST_F(XmlReaderTest, ElementOpeningAttributes) {
    // Tab and spaces around = are allowed between attributes, both quote kinds work, and the
    // repeated k is stored again as the third entry.
    ASSERT_TRUE(open("<item\tk='x&quot;y' k2 = 'v' k=\"2.75\" n='-7.9'/>"));
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.tokenType, TOKEN_ELEMENT_OPEN);
    EXPECT_EQ(reader.tokenText, "item");
    EXPECT_TRUE(reader.selfClosing);
    ASSERT_EQ(reader.attributes.size(), 4u);  // duplicates kept
    EXPECT_EQ(reader.getAttributeName(1), "k2");
    EXPECT_EQ(reader.getAttributeValue(0), "x\"y");
    // An index past the end gives an empty string.
    EXPECT_EQ(reader.getAttributeValue(9), "");
    EXPECT_EQ(reader.getAttribute("k"), "x\"y");  // the first of a name
    EXPECT_EQ(reader.findAttribute("zz"), nullptr);
    // Index 2 is the second k, read as a real.
    EXPECT_FLOAT_EQ(reader.getAttributeAsReal(2u), 2.75f);
    // The value -7.9 becomes -7, truncated toward zero.
    EXPECT_EQ(reader.getAttributeAsInt("n"), -7);
    EXPECT_EQ(reader.getAttributeAsInt("missing"), 0);
    // The self-closed root is the only token; no close token follows it.
    EXPECT_FALSE(reader.read());

    ASSERT_TRUE(open("<a/>"));
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.tokenText, "a");
    EXPECT_TRUE(reader.selfClosing);

    ASSERT_TRUE(open("<big v='1e30'/>"));
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getAttributeAsInt("v"), 1);  // an exponent needs a fraction first
    ASSERT_TRUE(open("<big v='1.0e30' w='-1.0e30'/>"));
    ASSERT_TRUE(reader.read());
    // Values beyond the s32 range clamp to its largest and smallest values.
    EXPECT_EQ(reader.getAttributeAsInt("v"), 2147483647);
    EXPECT_EQ(reader.getAttributeAsInt("w"), -2147483647 - 1);
}

TEST_F(XmlReaderTest, EmptyOrMissingFilesDoNotOpen) {
    // An empty file does not open, and read() afterwards still returns false.
    EXPECT_FALSE(open(""));
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.open("nope.xml", fs::MemoryFileSystem::TEST_ID));
    EXPECT_FALSE(reader.open(fs::FilePtr()));
    EXPECT_EQ(reader.getFileName(), "");
}

// Only the five named entities and numeric references to allowed characters are decoded; anything
// else, including an unterminated reference, stays as written. A decoded result is not decoded
// again, so &amp;lt; yields &lt;.
TEST(XmlEntityTest, Decoding) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;lt;", "&lt;"}, {"&lt;&gt;&quot;&apos;", "<>\"'"}, {"AT&T;", "AT&T;"},
        {"a & b", "a & b"},   {"a &amp", "a &amp"},             {"&", "&"},         {"x&;y", "x&;y"},
        {"&foo; &amp;", "&foo; &"}, {"&&lt;", "&<"}, {"&lt&gt;", "&lt>"}, {"&amp;&amp;", "&&"},
        // Numeric references become UTF-8.
        {"a&#9;b", "a\tb"}, {"&#65;&#x41;&#X41;", "AA&#X41;"}, {"&#xe9;", "\xC3\xA9"},
        {"&#x2014;", "\xE2\x80\x94"}, {"&#128512;", "\xF0\x9F\x98\x80"}, {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#38;lt;", "&lt;"},
        // Not characters XML allows, or not numbers: left as written.
        {"&#0;", "&#0;"}, {"&#xD800;", "&#xD800;"}, {"&#x110000;", "&#x110000;"}, {"&#99999999999;", "&#99999999999;"},
        {"&#;", "&#;"}, {"&#x;", "&#x;"}, {"&#1a;", "&#1a;"}, {"&#-5;", "&#-5;"}, {"&#xFFFE;", "&#xFFFE;"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        decodeEntities(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    // A hundred thousand references in one string check that a long run decodes in full.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "&amp;";
    decodeEntities(many);
    EXPECT_EQ(many, std::string(100000, '&'));
}

// scanReal returns a pointer past the last character it used, or the start when no number begins
// the text.
TEST(ScanRealTest, Values) {
    struct Case {
        const char* text;
        f32 value;
        size_t used;
    } cases[] = {
        {"12.5", 12.5f, 4},
        {"-3", -3.0f, 2},
        {".5", 0.5f, 2},
        {"-0.5", -0.5f, 4},
        {"2.5e2", 250.0f, 5},
        {"3e2", 3.0f, 1},
        {"1.5e-1x", 0.15f, 6},
        {"7.", 7.0f, 2},
        {"abc", 0.0f, 0},
        // A sign after leading white space applies to the whole value.
        {" -2.5", -2.5f, 5},
        {"\t+2.5", 2.5f, 5},
        {"  -.5", -0.5f, 5},
        {"-", 0.0f, 0},
        {"- 2", 0.0f, 0},
        {"--2.5", 0.0f, 0},
        {"99999999999", 2147483647.0f, 11},
        {"0.123456789", 0.123456789f, 11},
        // Long fractions are read in full instead of saturating.
        {"0.3333333333", 0.33333334f, 12},
        {"1.00000000000000000001", 1.0f, 22},
    };
    for (const Case& c : cases) {
        // Preset to -1 so that cases expecting 0 show the scanner wrote the value.
        f32 value = -1.0f;
        const char* end = scanReal(c.text, &value);
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
    }
}

} // namespace
