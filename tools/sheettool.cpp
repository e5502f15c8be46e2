// Compiles a localisation sheet (".loc") from a text table and dumps a sheet
// back to a table.
#include "tools/formats/SheetFormat.h"
#include "tools/formats/ToolMain.h"

namespace {

// TOOLS_PAIRS_HELP is joined to the neighbouring literals by string-literal concatenation, so it
// must expand to a string literal.
const char* kHelp =
    "usage: sheettool compile TABLE SHEET [TABLE SHEET ...]   compile text tables into .loc sheets\n"
    "       sheettool dump SHEET [TABLE]    write a sheet back as a table (to stdout without TABLE)\n"
    TOOLS_PAIRS_HELP
    "\n"
    "Table form: UTF-8 text, cells separated by tabs; blank lines and lines starting\n"
    "with '#' are skipped. The first line is the header: \"key\" and then one\n"
    "two-letter language code per column. Every further line is a key and exactly\n"
    "one text per language. In cells, \\\\ \\t \\n \\r stand for a backslash, a tab,\n"
    "a line feed and a carriage return. Sheets keep only a hash of each key: a key\n"
    "written as '@' and a decimal number is taken as that hash, which is how a dump\n"
    "writes them. Two keys with the same hash are an error.\n"
    "Example (-> marks a tab):\n"
    "  key->en->de\n"
    "  menu_start->Start->Starten\n";

} // namespace

int main(int argc, char** argv) {
    // runTool receives the help text and two converters: the first turns table text into sheet
    // bytes, the second turns sheet bytes back into table text.
    return tools::runTool(
        argc, argv, kHelp,
        [](const std::string& text, std::string& bytes, std::string& error) {
            tools::sheet::Sheet sheet;
            // On a bad table this returns false with parseText's message in error and leaves bytes
            // unchanged.
            if (!tools::sheet::parseText(text, sheet, error))
                return false;
            bytes = tools::sheet::encode(sheet);
            return true;
        },
        [](const std::string& bytes, std::string& text, std::string& error) {
            tools::sheet::Sheet sheet;
            // On bytes that do not decode, decode's message is returned and text is left
            // unchanged.
            if (!tools::sheet::decode(bytes, sheet, error))
                return false;
            text = tools::sheet::toText(sheet);
            return true;
        });
}
