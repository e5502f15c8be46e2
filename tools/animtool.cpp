// Compiles an animation-set source (text) into a ".anim" file and dumps an
// ".anim" file back to its source text. The text form is described in
// tools/anim/AnimFormat.md and in --help.
#include "tools/anim/AnimFile.h"
#include "tools/formats/ToolMain.h"

namespace {

// The source form listed here is the one that tools::anim::parseText accepts and toText writes.
const char* kHelp =
    "usage: animtool compile SOURCE ANIM [SOURCE ANIM ...]   compile animation-set sources into .anim files\n"
    "       animtool dump ANIM [SOURCE]    write an .anim file back as source (stdout without SOURCE)\n"
    TOOLS_PAIRS_HELP
    "\n"
    "Source form: one statement a line; blank lines and lines starting with '#' are skipped.\n"
    "  anim                        first statement\n"
    "  base \"PATH\"                 put in front of every texture name (below textures/)\n"
    "  animation \"NAME\"            starts an animation; the statements below belong to it\n"
    "    texture \"NAME\"            its sprite sheet (\"\" keeps the sheet the sprite has)\n"
    "    size WIDTH HEIGHT         the sheet's cell size in pixels (0 stands for 64)\n"
    "    loop START                loops, going on at frame START after the last one\n"
    "    loopstart START           the loop start stored for an animation that does not loop\n"
    "    flip x|y|xy               drawn mirrored\n"
    "    frame TICKS cell N [move DX DY] [offset X Y] [alpha A]\n"
    "                              one frame: shown TICKS updates (0 to 255; 0 is never left),\n"
    "                              sheet cell N, moving the sprite DX DY pixels when it begins,\n"
    "                              drawn OFFSET pixels away, its alpha capped at A (-1: no cap)\n"
    "    frames TICKS cells FIRST[-LAST] [hold N] [move DX DY] [offset X Y] [alpha A]\n"
    "                              one frame per cell FIRST..LAST (N frames each with hold),\n"
    "                              each with the same fields\n"
    "Cells are counted row by row over the sheet. The first animation of a name wins in the game.\n";

} // namespace

// runTool gets a compile converter (text to bytes) and a dump converter (bytes to text). Each
// fills error and returns false on failure.
int main(int argc, char** argv) {
    return tools::runTool(
        argc, argv, kHelp,
        [](const std::string& text, std::string& bytes, std::string& error) {
            tools::anim::AnimFile file;
            if (!tools::anim::parseText(text, file, error))
                return false;
            bytes = tools::anim::encode(file);
            return true;
        },
        [](const std::string& bytes, std::string& text, std::string& error) {
            tools::anim::AnimFile file;
            if (!tools::anim::decode(bytes, file, error))
                return false;
            text = tools::anim::toText(file);
            return true;
        });
}
