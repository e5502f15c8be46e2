/*
 * Implements XmlNode lookups and edits and the freeing of node chains. Attributes live in a map
 * for lookup plus a vector of names in first-set order; setAttribute and removeAttribute keep the
 * two in step. Children form a singly linked chain owned from the parent.
 */
#include "qx/xml/XmlNode.h"

#include <algorithm>

namespace qx::xml {

const std::string& emptyString() {
    // A function-local static, so a missing value can be returned by reference.
    static const std::string empty;
    return empty;
}

const XmlAttribute& emptyAttribute() {
    static const XmlAttribute empty;
    return empty;
}

XmlNode::XmlNode(const std::string& nodeName) : name(nodeName) {}

XmlNode::~XmlNode() {
    XmlNode* children = firstChild;
    // Only the child chain is freed; this node's own nextSibling belongs to its parent's chain.
    firstChild = nullptr;
    freeNodeChain(children);
}

void freeNodeChain(XmlNode* first) {
    // Long sibling chains and deep nesting would overflow the stack if every
    // node freed its children recursively, so detach and free from a list.
    std::vector<XmlNode*> pending;
    if (first)
        pending.push_back(first);
    while (!pending.empty()) {
        XmlNode* node = pending.back();
        pending.pop_back();
        if (node->firstChild)
            pending.push_back(node->firstChild);
        if (node->nextSibling)
            pending.push_back(node->nextSibling);
        // Links are cleared before delete, so ~XmlNode finds no children and nothing is freed
        // twice.
        node->firstChild = nullptr;
        node->nextSibling = nullptr;
        delete node;
    }
}

XmlNode* XmlNode::getChild(const std::string& childName) const {
    for (XmlNode* child = firstChild; child; child = child->nextSibling)
        if (child->name == childName)
            return child;
    return nullptr;
}

XmlNode* XmlNode::getChildAt(s32 index) const {
    if (index < 0)
        return nullptr;
    XmlNode* child = firstChild;
    // Index 2 follows two nextSibling links from firstChild; a shorter list gives null.
    for (; child && index > 0; --index)
        child = child->nextSibling;
    return child;
}

const std::string& XmlNode::getAttribute(const std::string& attrName) const {
    auto it = attributes_.find(attrName);
    return it == attributes_.end() ? emptyString() : it->second;
}

bool XmlNode::hasAttribute(const std::string& attrName) const {
    return attributes_.count(attrName) != 0;
}

const XmlAttribute& XmlNode::getAttributeAt(u32 index) const {
    if (index >= attributeOrder_.size())
        return emptyAttribute();
    // Cannot miss: every name in attributeOrder_ is also a key of attributes_.
    return *attributes_.find(attributeOrder_[index]);
}

void XmlNode::setAttribute(const std::string& attrName, const std::string& value) {
    auto it = attributes_.find(attrName);
    if (it == attributes_.end()) {
        attributeOrder_.push_back(attrName);
        attributes_.emplace(attrName, value);
    } else {
        it->second = value;
    }
}

void XmlNode::removeAttribute(const std::string& attrName) {
    if (attributes_.erase(attrName) == 0)
        return;
    // The name is known to be present, because the map erase just succeeded.
    attributeOrder_.erase(std::find(attributeOrder_.begin(), attributeOrder_.end(), attrName));
}

void XmlNode::addChild(XmlNode* child) {
    if (!child)
        return;
    // A pointer to the link itself covers an empty list; each append walks all existing children.
    XmlNode** slot = &firstChild;
    while (*slot)
        slot = &(*slot)->nextSibling;
    *slot = child;
}

} // namespace qx::xml
