// Compiles a configuration hive (".bcfg") from its text form and dumps a hive
// back to text.
#include "tools/formats/HiveFormat.h"
#include "tools/formats/ToolMain.h"

namespace {

// Passed to runTool as the help text. TOOLS_PAIRS_HELP is joined by literal concatenation, so it
// has to expand to string literals.
const char* kHelp =
    "usage: hivetool compile TEXT HIVE [TEXT HIVE ...]   compile text files into .bcfg hives\n"
    "       hivetool dump HIVE [TEXT]    write a hive back as text (to stdout without TEXT)\n"
    TOOLS_PAIRS_HELP
    "\n"
    "Text form: one statement a line; blank lines and lines starting with '#' are skipped.\n"
    "  TYPE ROOT.NS.NAME = VALUE   an option; TYPE is string, real, integer or bool\n"
    "  namespace ROOT.NS           a namespace that holds nothing yet\n"
    "Every path starts with the same root namespace name; the part after the last '.'\n"
    "names the option, the parts between name nested namespaces. The same name may be\n"
    "used once per type in a namespace. Values:\n"
    "  string   \"text\" with the escapes \\\\ \\\" \\n \\r \\t and \\xHH\n"
    "  real     a decimal number such as 1.5, -2 or 3e-2\n"
    "  integer  a decimal 32-bit integer\n"
    "  bool     true or false\n"
    "Example:\n"
    "  integer pib.game.lives = 3\n"
    "  real pib.game.rewind_mode.autosave_timeout = 2.5\n"
    "  string pib.menu.title = \"Pibwren\"\n";

} // namespace

int main(int argc, char** argv) {
    // runTool gets two converters: text to hive bytes (parse, then encode) and hive bytes to text
    // (decode, then toText). Each converter returns false with the error filled in.
    return tools::runTool(
        argc, argv, kHelp,
        [](const std::string& text, std::string& bytes, std::string& error) {
            // A fresh hive per call, so no options carry over from one file pair to the next.
            tools::hive::Hive hive;
            if (!tools::hive::parseText(text, hive, error))
                return false;
            // bytes is assigned only after parsing succeeds, so a parse failure leaves it as it
            // was.
            bytes = tools::hive::encode(hive);
            return true;
        },
        [](const std::string& bytes, std::string& text, std::string& error) {
            tools::hive::Hive hive;
            if (!tools::hive::decode(bytes, hive, error))
                return false;
            // text is likewise written only when decoding succeeded.
            text = tools::hive::toText(hive);
            return true;
        });
}
