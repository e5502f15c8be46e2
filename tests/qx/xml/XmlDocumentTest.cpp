/*
 * Tests XmlDocument parsing from an in-memory file system and the XmlNode tree it builds. The
 * fixture makes a new MemoryFileSystem for each test. parse writes the text under one file name
 * and opens it through the TEST_ID identifier. Nodes link through firstChild and nextSibling, text
 * goes to data, and attributes keep their order. Malformed or missing input gives a null root,
 * while input cut short keeps what was read so far.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"

using namespace qx;
using qx::xml::XmlDocument;
using qx::xml::XmlNode;

namespace {

class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(); }

    std::unique_ptr<XmlDocument> parse(const std::string& text) {
        files->addFile("doc.xml", text);
        return std::make_unique<XmlDocument>("doc.xml", fs::MemoryFileSystem::TEST_ID);
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

TEST_F(XmlDocumentTest, EmptyAndSelfClosingElementsAreAlike) {
    // The last text has no closing tag at all and still yields an empty root.
    for (const char* text : {"<a/>", "<a></a>", "<a>  </a>", "<a>"}) {
        SCOPED_TRACE(text);
        auto doc = parse(text);
        XmlNode* root = doc->getRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->name, "a");
        EXPECT_EQ(root->firstChild, nullptr);
        EXPECT_EQ(root->nextSibling, nullptr);
        EXPECT_EQ(root->data, "");
    }
}

TEST_F(XmlDocumentTest, ChildrenInOrder) {
    // getChildAt and getChild look at direct children only, so d, nested inside c, is not found
    // from a. Names match case-sensitively.
    auto doc = parse("<?xml version='1.0'?>\n<a>\n  <b/>\n  <c><d/></c>\n  <e></e>\n</a>\n");
    XmlNode* a = doc->getRoot();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getChildAt(0)->name, "b");
    EXPECT_EQ(a->getChildAt(1)->name, "c");
    EXPECT_EQ(a->getChildAt(2)->name, "e");
    EXPECT_EQ(a->getChildAt(3), nullptr);
    EXPECT_EQ(a->getChildAt(-1), nullptr);
    EXPECT_EQ(a->getChild("c")->firstChild->name, "d");
    EXPECT_EQ(a->getChild("d"), nullptr);
    EXPECT_EQ(a->getChild("C"), nullptr);
}

TEST_F(XmlDocumentTest, TextOfElements) {
    // data keeps only the text after the last child or comment, with entities decoded and
    // surrounding spaces kept. "x<!--c-->y" gives "y", and a CDATA section leaves the text empty.
    struct Case {
        const char* text;
        const char* aData;
    } cases[] = {
        {"<a>x<!--c-->y</a>", "y"},
        {"<a><b>x</b>tail</a>", "tail"},
        {"<a> x &amp; y </a>", " x & y "},
        {"<a><![CDATA[<b>]]></a>", ""},
        // The whole "/>" belongs to the tag, so none of it is text of a.
        {"<a><b k='1'/></a>", ""},
        {"<a><b k='1' /></a>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = parse(c.text);
        ASSERT_NE(doc->getRoot(), nullptr);
        EXPECT_EQ(doc->getRoot()->data, c.aData);
    }
    auto doc = parse("<a><b>x</b>tail</a>");
    EXPECT_EQ(doc->getRoot()->getChild("b")->data, "x");
}

TEST_F(XmlDocumentTest, DocumentTypeKeepsTheRoot) {
    // The DOCTYPE with its internal subset and the CRLF line ends are skipped without ending the
    // document.
    auto doc = parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\" [\r\n"
                     "  <!ENTITY sep \"&#x2014;\">\r\n"
                     "]>\r\n"
                     "<fontconfig>\r\n  <dir prefix=\"xdg\">fonts&#9;&#x2014;</dir>\r\n</fontconfig>\r\n");
    XmlNode* root = doc->getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "fontconfig");
    ASSERT_NE(root->getChild("dir"), nullptr);
    // Decimal and hexadecimal character references are both decoded, the hexadecimal one to three
    // UTF-8 bytes.
    EXPECT_EQ(root->getChild("dir")->data, "fonts\t\xE2\x80\x94");
    EXPECT_EQ(root->nextSibling, nullptr);
}

TEST_F(XmlDocumentTest, BadNestingGivesNoRoot) {
    // A stray or mismatched closing tag, a space before the '>' of a closing tag, and empty or
    // blank text all yield no root.
    for (const char* text : {"<a></b>", "</a>", "<a></a >", "<a><b></a></b>", "", "   "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(text)->getRoot(), nullptr);
    }
    // A file that does not exist, or an unknown file system identifier, also gives no root.
    EXPECT_EQ(XmlDocument("missing.xml", fs::MemoryFileSystem::TEST_ID).getRoot(), nullptr);
    EXPECT_EQ(XmlDocument("doc.xml", 99).getRoot(), nullptr);
}

TEST_F(XmlDocumentTest, AttributesQuotingAndEntities) {
    // Attributes may use either quote and spaces around '=', and may contain entities. The
    // repeated k keeps its first position with its last value, so the four distinct names sit at
    // indexes 0 to 3 and index 4 answers an empty name.
    auto doc = parse("<a k='x&quot;y' k2 = 'v' k3=\"it's\" e='' k='last'/>");
    XmlNode* a = doc->getRoot();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getAttribute("k"), "last");  // a repeated attribute keeps its last value
    EXPECT_EQ(a->getAttribute("k2"), "v");
    EXPECT_EQ(a->getAttribute("k3"), "it's");
    EXPECT_TRUE(a->hasAttribute("e"));
    EXPECT_FALSE(a->hasAttribute("missing"));
    EXPECT_EQ(a->getAttribute("missing"), "");
    EXPECT_EQ(a->getAttributeAt(0).first, "k");
    EXPECT_EQ(a->getAttributeAt(1).second, "v");
    EXPECT_EQ(a->getAttributeAt(4).first, "");
    EXPECT_EQ(a->firstChild, nullptr);

    auto quoted = parse("<a k='x&quot;y'/>");
    EXPECT_EQ(quoted->getRoot()->getAttribute("k"), "x\"y");
}

TEST_F(XmlDocumentTest, TopLevelSiblingsAndZeroByte) {
    // A second top-level element is linked as the root's nextSibling, together with its own
    // children.
    auto doc = parse("<a/><b><c/></b>");
    ASSERT_NE(doc->getRoot(), nullptr);
    ASSERT_NE(doc->getRoot()->nextSibling, nullptr);
    EXPECT_EQ(doc->getRoot()->nextSibling->name, "b");
    EXPECT_EQ(doc->getRoot()->nextSibling->firstChild->name, "c");

    // The explicit length 16 keeps the zero byte and what follows it in the string. Parsing stops
    // at the zero byte after "<a><b/>", so c is never seen.
    auto cut = parse(std::string("<a><b/>\0<c/></a>", 16));
    ASSERT_NE(cut->getRoot(), nullptr);
    EXPECT_EQ(cut->getRoot()->getChildAt(0)->name, "b");
    EXPECT_EQ(cut->getRoot()->getChildAt(1), nullptr);
}

TEST_F(XmlDocumentTest, TruncatedTagsStopReadingSafely) {
    // Each text ends inside a tag, attribute, comment, CDATA section or declaration. Reading stops
    // at the end, and the root read so far is kept.
    for (const char* text : {"<a><b k='1", "<a><b k=", "<a><b", "<a></a", "<a><!-- x", "<a><![CDATA[x",
                             "<a><?xml", "<a k=\"v\"><b/"}) {
        SCOPED_TRACE(text);
        auto doc = parse(text);
        ASSERT_NE(doc->getRoot(), nullptr);
        EXPECT_EQ(doc->getRoot()->name, "a");
    }
}

TEST_F(XmlDocumentTest, LongChainsAndDeepNestingAreFreedWithoutRecursion) {
    // 200000 siblings, then 100000 unclosed nested elements, enough that freeing the tree by
    // recursion would risk the stack.
    std::string wide = "<a>";
    for (int i = 0; i < 200000; ++i)
        wide += "<b/>";
    wide += "</a>";
    EXPECT_NE(parse(wide)->getRoot(), nullptr);

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    EXPECT_NE(parse(deep)->getRoot(), nullptr);
}

TEST(XmlNodeTest, BuildingAndEditing) {
    XmlNode root("root");
    // addChild appends, so the second child added is at index 1.
    root.addChild(new XmlNode("one"));
    root.addChild(new XmlNode("two"));
    EXPECT_EQ(root.getChildAt(1)->name, "two");

    root.setAttribute("b", "1");
    root.setAttribute("a", "2");
    // Setting an existing name replaces its value in place, so b stays at index 0 with value 3.
    // Removing a name that is not present changes nothing.
    root.setAttribute("b", "3");
    EXPECT_EQ(root.getAttributeAt(0).first, "b");
    EXPECT_EQ(root.getAttributeAt(0).second, "3");
    root.removeAttribute("b");
    root.removeAttribute("none");
    EXPECT_EQ(root.getAttributeAt(0).first, "a");
    EXPECT_EQ(root.getAttributeCount(), 1u);
}

} // namespace
