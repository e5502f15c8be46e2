/*
 * Turns an XML reader's token stream into a first-child / next-sibling tree of XmlNode and ties
 * that tree's lifetime to an XmlDocument. buildTree remembers, for each depth, the element last
 * placed there, so each new element is linked either as a child of the open parent or as the next
 * sibling of its predecessor at that depth. Both constructors leave the root null when opening or
 * building fails, and the destructor frees the whole chain.
 */
#include "qx/xml/XmlDocument.h"

#include <new>
#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"

namespace qx::xml {

XmlNode* buildTree(IXmlReader& reader, bool stopAtSecondRoot) {
    XmlNode* root = nullptr;
    try {
        std::vector<XmlNode*> stack;  // the element last placed at each depth
        size_t depth = 0;
        size_t lastOpenedDepth = 0;
        while (reader.read()) {
            switch (reader.tokenType) {
            case TOKEN_ELEMENT_OPEN: {
                // With stopAtSecondRoot, a second top-level element ends the reading and the rest
                // of the input is left unread.
                if (depth == 0 && root && stopAtSecondRoot)
                    return root;
                if (stack.size() <= depth)
                    stack.resize(depth + 1, nullptr);
                XmlNode* node = new XmlNode(reader.tokenText);
                if (depth == 0) {
                    if (!root)
                        root = node;
                    else
                        stack[0]->nextSibling = node;
                } else if (depth > lastOpenedDepth) {
                    // For <a><b/><c/></a>, a opens at depth 0 and depth becomes 1. Then b (depth 1
                    // > lastOpenedDepth 0) becomes a's child. Then c (depth 1, not > 1) becomes
                    // b's next sibling.
                    stack[depth - 1]->addChild(node);
                } else {
                    stack[depth]->nextSibling = node;
                }
                stack[depth] = node;
                for (const XmlTokenAttribute& attribute : reader.attributes)
                    node->setAttribute(attribute.first, attribute.second);
                lastOpenedDepth = depth;
                if (!reader.selfClosing)
                    ++depth;
                break;
            }
            case TOKEN_ELEMENT_CLOSE:
                // A stray close at depth 0 or a name mismatch discards the whole tree built so
                // far.
                if (depth == 0 || stack[depth - 1]->name != reader.tokenText) {
                    freeNodeChain(root);
                    return nullptr;
                }
                --depth;
                break;
            case TOKEN_TEXT:
                if (depth > 0)
                    stack[depth - 1]->data = reader.tokenText;
                break;
            default:
                break;  // comments, CDATA and declarations are ignored
            }
        }
    } catch (const std::bad_alloc&) {
        // Every node made so far is already linked from root, so freeing root frees everything.
        freeNodeChain(root);
        return nullptr;
    }
    return root;
}

XmlDocument::XmlDocument(const std::string& path, s32 fileSystemId) {
    XmlFileReader reader;
    if (reader.open(path, fileSystemId))
        root_ = buildTree(reader, false);
    // A data file is asked for because the program needs it; a caller for
    // whom it is optional asks fs::fileExists first.
    if (!root_ && fileSystemId == fs::DATA_FILE_SYSTEM)
        fs::reportDataFileFailure(path);
}

XmlDocument::XmlDocument(const fs::FilePtr& file) {
    XmlFileReader reader;
    if (reader.open(file))
        root_ = buildTree(reader, false);
}

XmlDocument::~XmlDocument() { freeNodeChain(root_); }

} // namespace qx::xml
