// Converts 2D animation stacks between their XML form (".2dax") and their
// binary form (".2dab"); see anim2dtool.md for both layouts.
#include <memory>

#include "qx/code/ErrorStatus.h"
#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlWriter.h"
#include "tools/formats/ToolMain.h"

namespace {

// TOOLS_PAIRS_HELP is spliced in between string literals, so it must expand to a string literal
// itself.
const char* kHelp =
    "usage: anim2dtool compile STACK.2dax STACK.2dab [STACK.2dax STACK.2dab ...]\n"
    "                                                  store XML animation stacks in the binary form\n"
    "       anim2dtool dump STACK.2dab [STACK.2dax]    write a binary stack back as XML (to stdout without OUT)\n"
    TOOLS_PAIRS_HELP
    "\n"
    "The XML root is the stack element (\"animationstack\") with attributes \"autosort\"\n"
    "and \"suspended\", \"tag\" children and one child per animation: \"translation\",\n"
    "\"gametranslation\", \"rotation\", \"scale\" or \"particles\". The XML form keeps no\n"
    "tags, so a dump leaves out the tags that the binary file holds.\n";

// The XML reader reads files: the text goes through a file system in memory.
constexpr s32 kScratchFileSystem = 91;

} // namespace

// runTool gets two converters: the first turns XML text into binary bytes for compile, the second
// turns bytes back into XML text for dump. Each fills error and returns false on failure.
int main(int argc, char** argv) {
    using qx::engine::anim2d::AnimationStack2D;
    return tools::runTool(
        argc, argv, kHelp,
        [](const std::string& text, std::string& bytes, std::string& error) {
            // The text is stored as "in.2dax" in a memory file system under kScratchFileSystem,
            // the same number passed to XmlDocument, so the document opens the text by that name.
            auto files = qx::fs::MemoryFileSystem::create(kScratchFileSystem);
            files->addFile("in.2dax", text);
            qx::xml::XmlDocument document("in.2dax", kScratchFileSystem);
            AnimationStack2D stack;
            // A null root means the text did not parse as XML.
            if (!document.getRoot()) {
                error = "not a well-formed XML document";
                return false;
            }
            if (!stack.readXML(document.getRoot())) {
                error = "not a valid animation stack (a required item is missing or a value does not read)";
                return false;
            }
            // The buffer is sized by getBinarySize beforehand. cursor and remaining are handed
            // over as variables that writeBinary works through.
            std::vector<u8> out(stack.getBinarySize());
            u8* cursor = out.data();
            u32 remaining = static_cast<u32>(out.size());
            qx::code::ErrorStatus status;
            if (!stack.writeBinary(cursor, remaining, &status)) {
                error = "the stack cannot be stored in the binary form";
                return false;
            }
            bytes.assign(out.begin(), out.end());
            return true;
        },
        [](const std::string& bytes, std::string& text, std::string& error) {
            AnimationStack2D stack;
            // The byte string is read in place as unsigned bytes; no copy is made.
            const u8* cursor = reinterpret_cast<const u8*>(bytes.data());
            u32 remaining = static_cast<u32>(bytes.size());
            if (!stack.readBinary(cursor, remaining)) {
                error = "not a valid binary animation stack";
                return false;
            }
            // The root is named "animationstack", the element the help text gives as the XML root.
            qx::xml::XmlNode root("animationstack");
            if (!stack.writeXML(&root)) {
                error = "the stack cannot be written as XML";
                return false;
            }
            text = qx::xml::toXmlText(root);
            return true;
        });
}
