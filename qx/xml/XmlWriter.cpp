/*
 * Turns an XmlNode tree into XML text. toXmlText writes the declaration line and then recurses
 * through appendElement from depth 0. appendElement walks each node's firstChild/nextSibling list
 * and passes attribute values and text through appendEscaped. writeXmlFile builds the whole string
 * first and hands it to fs::write in one call.
 */
#include "qx/xml/XmlWriter.h"

#include "qx/fs/FileFunctions.h"

namespace qx::xml {

namespace {

// With attribute set, a quote would end the value and raw tabs or line feeds would not survive as
// written, so they become entities or references. A carriage return becomes a reference in text
// too, because the reader turns line ends into "\n".
void appendEscaped(std::string& out, const std::string& text, bool attribute) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
}

// An element with both text and children is written without white space
// inside it, since the reader keeps the white space around text.
void appendElement(std::string& out, const XmlNode& n, s32 depth, bool compact) {
    // Indentation is two spaces per depth level and is left out in compact mode.
    if (!compact) out.append(size_t(depth) * 2, ' ');
    out += '<';
    out += n.name;
    for (u32 i = 0; i < n.getAttributeCount(); ++i) {
        const XmlAttribute& a = n.getAttributeAt(i);
        out += ' ';
        out += a.first;
        out += "=\"";
        appendEscaped(out, a.second, true);
        out += '"';
    }
    // An element with neither children nor text closes itself, as in <a x="1"/>.
    if (!n.firstChild && n.data.empty()) {
        out += "/>";
    } else {
        out += '>';
        appendEscaped(out, n.data, false);
        // Once an element has text, it and all its descendants are written inline, with no
        // newlines or indents, as in <a>hi<b/></a>; compact is passed down to every child.
        const bool inner = compact || !n.data.empty();
        for (const XmlNode* child = n.firstChild; child; child = child->nextSibling) {
            if (!inner) out += '\n';
            appendElement(out, *child, depth + 1, inner);
        }
        if (!inner) {
            out += '\n';
            out.append(size_t(depth) * 2, ' ');
        }
        out += "</" + n.name + ">";
    }
}

} // namespace

std::string toXmlText(const XmlNode& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    appendElement(out, root, 0, false);
    out += '\n';
    return out;
}

bool writeXmlFile(const XmlNode& root, const fs::FilePtr& file) {
    const std::string text = toXmlText(root);
    // A null file gives false without writing; otherwise only a full-length write counts as
    // success.
    return file && fs::write(file, text.data(), s32(text.size())) == s32(text.size());
}

} // namespace qx::xml
