// XML documents: the tokenizer and the tree built from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto files = qx::fs::MemoryFileSystem::create();
    files->addFile("in.xml", std::string(reinterpret_cast<const char*>(data), size));
    qx::xml::XmlDocument doc("in.xml", qx::fs::MemoryFileSystem::TEST_ID);
    return 0;
}
