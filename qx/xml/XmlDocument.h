#pragma once
// A parsed XML file: the tree of elements, owned by the document. The root is
// null when the file was missing, empty or not well nested.
#include <string>

#include "qx/code/Types.h"
#include "qx/fs/File.h"
#include "qx/xml/XmlNode.h"
#include "qx/xml/XmlReader.h"

namespace qx::xml {

class XmlDocument {
public:
    XmlDocument(const std::string& path, s32 fileSystemId);
    explicit XmlDocument(const fs::FilePtr& file);
    ~XmlDocument();

    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // The first top-level element (later ones are its next siblings), or null.
    XmlNode* getRoot() const { return root_; }

private:
    XmlNode* root_ = nullptr;
};

// Builds a tree from the reader's tokens. Later top-level elements become next
// siblings of the first, unless stopAtSecondRoot ends the reading there.
// Returns null (with everything freed) when a closing tag does not match.
// The caller owns the result and frees it with freeNodeChain.
XmlNode* buildTree(IXmlReader& reader, bool stopAtSecondRoot);

} // namespace qx::xml
