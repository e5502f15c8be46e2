#pragma once
// One element of a parsed XML tree: name, text, ordered string attributes and
// children kept as a first-child / next-sibling chain.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qx/code/Types.h"

namespace qx::xml {

using XmlAttribute = std::pair<const std::string, std::string>;

// The empty string and attribute handed out for anything missing.
const std::string& emptyString();
const XmlAttribute& emptyAttribute();

class XmlNode {
public:
    explicit XmlNode(const std::string& name);
    // Frees every child and, through them, the whole subtree.
    ~XmlNode();

    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // First direct child with exactly that name, or null.
    XmlNode* getChild(const std::string& name) const;
    // Child at that position (from 0), or null.
    XmlNode* getChildAt(s32 index) const;

    // The value, or the shared empty string when absent.
    const std::string& getAttribute(const std::string& name) const;
    bool hasAttribute(const std::string& name) const;
    // The attribute at that position of the first-set order; the shared empty
    // pair past the end.
    const XmlAttribute& getAttributeAt(u32 index) const;
    u32 getAttributeCount() const { return static_cast<u32>(attributeOrder_.size()); }
    void setAttribute(const std::string& name, const std::string& value);
    void removeAttribute(const std::string& name);

    // Appends child to the end of the child list and takes ownership of it.
    void addChild(XmlNode* child);

    XmlNode* firstChild = nullptr;
    // Owned by the parent (through its first child), not by this node.
    XmlNode* nextSibling = nullptr;
    std::string name;
    std::string data;

private:
    std::map<std::string, std::string> attributes_;
    std::vector<std::string> attributeOrder_;
};

// Frees a node, its subtree and every sibling after it, without recursion.
void freeNodeChain(XmlNode* first);

} // namespace qx::xml
