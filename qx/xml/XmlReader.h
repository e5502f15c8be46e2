#pragma once
// Token reader of the engine's small, non-validating XML dialect. Text is
// 8-bit (UTF-8 where it matters); the five named entities and numeric
// character references are decoded, line ends read as "\n", and a document
// type declaration is skipped as a declaration token.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qx/code/Types.h"
#include "qx/fs/File.h"

namespace qx::xml {

// Token types.
constexpr s32 TOKEN_NONE = 0;
constexpr s32 TOKEN_ELEMENT_OPEN = 1;
constexpr s32 TOKEN_ELEMENT_CLOSE = 2;
constexpr s32 TOKEN_TEXT = 3;
constexpr s32 TOKEN_COMMENT = 4;
constexpr s32 TOKEN_CDATA = 5;
constexpr s32 TOKEN_DECLARATION = 6;

using XmlTokenAttribute = std::pair<std::string, std::string>;

class IXmlReader {
public:
    virtual ~IXmlReader() = default;
    // Advances to the next token; false at the end.
    virtual bool read() = 0;
    virtual std::string getFileName() const = 0;

    // Attributes of the current element-opening token (document order,
    // duplicates kept). Missing ones give the shared empty string.
    const std::string& getAttributeName(u32 index) const;
    const std::string& getAttributeValue(u32 index) const;
    const XmlTokenAttribute* findAttribute(const std::string& name) const;
    const std::string& getAttribute(const std::string& name) const;
    // The value read by scanReal; 0 when absent or empty.
    f32 getAttributeAsReal(const std::string& name) const;
    f32 getAttributeAsReal(u32 index) const;
    // The same real truncated toward zero (saturated to the s32 range).
    s32 getAttributeAsInt(const std::string& name) const;
    s32 getAttributeAsInt(u32 index) const;

    s32 tokenType = TOKEN_NONE;
    // Element name for opening and closing tokens; the text for text and CDATA.
    std::string tokenText;
    std::vector<XmlTokenAttribute> attributes;
    bool selfClosing = false;
};

// Reads a whole file into memory and walks it token by token.
class XmlFileReader : public IXmlReader {
public:
    XmlFileReader() = default;
    ~XmlFileReader() override = default;

    // False when the path does not exist on that file system or cannot be read.
    bool open(const std::string& path, s32 fileSystemId);
    // False when the file is empty or cannot be read; no buffer is kept then.
    bool open(const fs::FilePtr& file);

    bool read() override;
    std::string getFileName() const override { return fileName_; }

private:
    bool readElementOpen();
    void finish() { cursor_ = end_; }

    std::unique_ptr<char[]> buffer_;  // length + 1 bytes, the last one zero
    const char* cursor_ = nullptr;
    const char* end_ = nullptr;
    s32 length_ = 0;
    std::string fileName_;
};

// Locale-free number reader; returns the byte after the last one used.
const char* scanReal(const char* text, f32* out);

// Decodes the five named entities (&amp; &lt; &gt; &quot; &apos;) and
// numeric character references (&#9; &#x2014;, as UTF-8) in place; any other
// reference is left as written.
void decodeEntities(std::string& text);

} // namespace qx::xml
