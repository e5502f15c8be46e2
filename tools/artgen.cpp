// Draws the game's sprite sheets, menu images and HUD plates from their
// shape descriptions (tools/art/ArtFormat.md) into PNG files.
//
//   artgen [--language CODE] DESCRIPTION.art OUTPUT.png
//   artgen --help
#include <iostream>
#include <string>

#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"

namespace {

const char* kHelp =
    "usage: artgen [--language CODE] DESCRIPTION OUTPUT.png   draw a sheet described by shapes into a PNG;\n"
    "                                      with CODE, its copy in that language\n"
    "\n"
    "Description: one statement a line; '#' at the start of a line or before a blank starts a comment.\n"
    "  sheet CELL_W CELL_H COLUMNS ROWS   the image is COLUMNS x ROWS cells, counted row by row\n"
    "  colour NAME R G B [A] | colour NAME #RRGGBB[AA]\n"
    "  shape NAME                          a reusable group of parts (the lines below)\n"
    "  cell N [comment]                    the parts of cell N (the lines below)\n"
    "Parts, in cell pixels (x right, y down), drawn in order, each with a 1-pixel darker outline:\n"
    "  ellipse CX CY RX RY COLOUR [plain|shine]\n"
    "  rect X Y W H COLOUR [plain|shine]\n"
    "  round X Y W H RADIUS COLOUR [plain|shine]\n"
    "  poly X1 Y1 X2 Y2 X3 Y3 ... COLOUR [plain|shine]\n"
    "  line X1 Y1 X2 Y2 WIDTH COLOUR [plain|shine]\n"
    "  use SHAPE DX DY [mirror] [flip]   the shape's parts, mirrored within the cell, then shifted\n"
    "  text X Y SIZE COLOUR FONT left|centre|right WORDS...   a line of text on the baseline Y in a\n"
    "                                      DejaVu font (no outline)\n"
    "  text:CODE ...                       the same, drawn only into the copy in language CODE (de, en)\n"
    "'plain' draws without the outline; 'shine' in a lighter tone without it (the highlight).\n";

} // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << kHelp;
        return 0;
    }
    std::string language;
    if (first == "--language" && argc == 5) {
        language = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::cerr << kHelp;
        return 2;
    }
    const char* description = argv[1];
    std::string text, error;
    if (!tools::readFile(description, text)) {
        std::cerr << "artgen: cannot read " << description << "\n";
        return 1;
    }
    tools::art::Sheet sheet;
    if (!tools::art::parse(text, sheet, error)) {
        std::cerr << description << ": " << error << "\n";
        return 1;
    }
    if (!language.empty() && !sheet.languages.count(language)) {
        std::cerr << description << ": no text is marked with the language " << language << "\n";
        return 1;
    }
    tools::art::Image image;
    if (!tools::art::render(sheet, image, error, language)) {
        std::cerr << description << ": " << error << "\n";
        return 1;
    }
    const std::string png = tools::art::encodePng(image);
    if (png.empty() || !tools::writeFile(argv[2], png)) {
        std::cerr << "artgen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
