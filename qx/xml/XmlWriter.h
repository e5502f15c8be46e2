#pragma once
// Writes an element tree as XML text that the reader gives back unchanged:
// a declaration, then one element per line indented by two spaces a level,
// attributes in their first-set order. '&', '<', '>' and '"' are written as
// entities, and tab, line feed and carriage return in attribute values as
// character references.
#include <string>

#include "qx/fs/File.h"
#include "qx/xml/XmlNode.h"

namespace qx::xml {

std::string toXmlText(const XmlNode& root);
// Writes the text to the file; false unless every byte was written.
bool writeXmlFile(const XmlNode& root, const fs::FilePtr& file);

} // namespace qx::xml
