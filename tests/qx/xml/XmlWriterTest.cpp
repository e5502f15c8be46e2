/*
 * Writes a small tree as XML text and reads that text back as a document from a memory file
 * system. It then checks that the two trees match, and that writing the tree to a file gives the
 * same bytes as the text. The tree mixes escapable characters in an attribute and in text, a node
 * with both text and a child, and an empty node.
 */
#include <gtest/gtest.h>

#include <string>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlWriter.h"

using namespace qx;
using qx::xml::XmlNode;

namespace {

// Names, attributes in order, text and children, compared as trees.
void expectSameTree(const XmlNode* a, const XmlNode* b) {
    // Stops this comparison on a null node, since the lines below dereference both.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->data, b->data) << a->name;
    ASSERT_EQ(a->getAttributeCount(), b->getAttributeCount()) << a->name;
    // Attributes are compared by position, so the written order b then a must survive the round
    // trip.
    for (u32 i = 0; i < a->getAttributeCount(); ++i) EXPECT_EQ(a->getAttributeAt(i), b->getAttributeAt(i));
    const XmlNode* x = a->firstChild;
    const XmlNode* y = b->firstChild;
    // Walks both child lists in step; the check after the loop catches a list that ran out early.
    for (; x && y; x = x->nextSibling, y = y->nextSibling) expectSameTree(x, y);
    EXPECT_EQ(x == nullptr, y == nullptr) << a->name;
}

} // namespace

TEST(XmlWriter, TextReadsBackAsTheSameTree) {
    XmlNode root("stack");
    root.setAttribute("b", "2");
    // Quotes, a tab, a newline and a carriage return in a value must all come back unchanged.
    root.setAttribute("a", "x & y < z > \"q\" 'p'\tline1\nline2\r");
    XmlNode* child = new XmlNode("item");
    child->data = " text & <more>\n ";
    root.addChild(child);
    XmlNode* mixed = new XmlNode("mixed");
    mixed->data = "before";
    XmlNode* inner = new XmlNode("inner");
    inner->addChild(new XmlNode("leaf"));
    mixed->addChild(inner);
    root.addChild(mixed);
    root.addChild(new XmlNode("empty"));

    auto files = fs::MemoryFileSystem::create();
    files->addFile("w.xml", xml::toXmlText(root));
    xml::XmlDocument document("w.xml", fs::MemoryFileSystem::TEST_ID);
    expectSameTree(&root, document.getRoot());
    // The document holds a single root, with no sibling after it.
    EXPECT_EQ(document.getRoot()->nextSibling, nullptr);

    fs::FilePtr out = fs::open("out.xml", fs::MODE_WRITE, fs::MemoryFileSystem::TEST_ID);
    ASSERT_TRUE(xml::writeXmlFile(root, out));
    // Drops the last handle to the file before its contents are read back.
    out.reset();
    EXPECT_EQ(files->contents("out.xml"), xml::toXmlText(root));
}
