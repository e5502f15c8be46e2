// Draws the game's sprite sheets, menu images and HUD plates from their
// shape descriptions (tools/art/ArtFormat.md) into PNG files.
//
//   artgen [--language CODE] DESCRIPTION.art OUTPUT.png [DESCRIPTION.art OUTPUT.png ...]
//   artgen --help
#include <iostream>
#include <string>
#include <vector>

#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"

namespace {

// Help text, printed to stdout for --help and to stderr on bad arguments. TOOLS_PAIRS_HELP sits
// between string literals, so it has to expand to a literal that joins them.
const char* kHelp =
    "usage: artgen [--language CODE] DESCRIPTION OUTPUT.png [DESCRIPTION OUTPUT.png ...]\n"
    "                                      draw sheets described by shapes into PNGs;\n"
    "                                      with CODE, their copies in that language\n"
    TOOLS_PAIRS_HELP
    "\n"
    "Description: one statement a line; '#' at the start of a line or before a blank starts a comment.\n"
    "  sheet CELL_W CELL_H COLUMNS ROWS   the image is COLUMNS x ROWS cells, counted row by row\n"
    "  colour NAME R G B [A] | colour NAME #RRGGBB[AA]\n"
    "  shape NAME                          a reusable group of parts (the lines below)\n"
    "  cell N [comment]                    the parts of cell N (the lines below)\n"
    "Parts, in cell pixels (x right, y down), drawn in order, each with a 1-pixel darker outline:\n"
    "  ellipse CX CY RX RY COLOUR [plain|shine|erase]\n"
    "  rect X Y W H COLOUR [plain|shine|erase]\n"
    "  round X Y W H RADIUS COLOUR [plain|shine|erase]\n"
    "  poly X1 Y1 X2 Y2 X3 Y3 ... COLOUR [plain|shine|erase]\n"
    "  line X1 Y1 X2 Y2 WIDTH COLOUR [plain|shine|erase]\n"
    "  use SHAPE DX DY [mirror] [flip] [erase]   the shape's parts, mirrored within the cell, then shifted\n"
    "  text X Y SIZE COLOUR FONT left|centre|right WORDS...   a line of text on the baseline Y in a\n"
    "                                      DejaVu font (no outline)\n"
    "  text:CODE ...                       the same, drawn only into the copy in language CODE (de, en)\n"
    "'plain' draws without the outline; 'shine' in a lighter tone without it (the highlight);\n"
    "'erase' clears the part's pixels to transparent instead of drawing.\n";

// Draws one sheet; false (with the message) when it fails.
bool draw(const std::string& language, const std::string& description, const std::string& output) {
    // Each step runs only when the one before it succeeded; every failure prints one line to
    // stderr naming the file and returns false, so no PNG is written from a sheet that failed to
    // parse or render.
    std::string text, error;
    if (!tools::readFile(description, text)) {
        std::cerr << "artgen: cannot read " << description << "\n";
        return false;
    }
    tools::art::Sheet sheet;
    if (!tools::art::parse(text, sheet, error)) {
        std::cerr << description << ": " << error << "\n";
        return false;
    }
    // A language is accepted only when some text in the sheet is marked with it, and the run stops
    // before rendering otherwise. An empty language skips the check.
    if (!language.empty() && !sheet.languages.count(language)) {
        std::cerr << description << ": no text is marked with the language " << language << "\n";
        return false;
    }
    tools::art::Image image;
    if (!tools::art::render(sheet, image, error, language)) {
        std::cerr << description << ": " << error << "\n";
        return false;
    }
    const std::string png = tools::art::encodePng(image);
    // encodePng gives an empty string when encoding fails, so that case and a failed write share
    // one message.
    if (png.empty() || !tools::writeFile(output, png)) {
        std::cerr << "artgen: cannot write " << output << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --help and -h count only as the first argument.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kHelp;
        return 0;
    }
    std::string language;
    // The option needs its code plus at least one description and output pair, hence four words,
    // e.g. "--language de a.art a.png". It is removed so that the rest is a plain pair list.
    if (args.size() >= 4 && args[0] == "--language") {
        language = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!tools::isPairList(args.size())) {
        std::cerr << kHelp;
        return 2;
    }
    // The result of forEachPair is main's exit status, and every pair is drawn with the same
    // language.
    return tools::forEachPair(args, [&](const std::string& description, const std::string& output) {
        return draw(language, description, output);
    });
}
