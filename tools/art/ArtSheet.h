#pragma once
// The game's drawn art: a sheet of equal cells described as flat-coloured
// shapes (ArtFormat.md), rasterised into RGBA pixels. Every shape gets a
// 1-pixel outline in a darker tone of its colour unless it is "plain" or a
// "shine" (a lighter tone, for the one highlight). Named shapes group parts
// that cells reuse, shifted and mirrored, so a walk cycle or a set of
// button states states only what changes from cell to cell.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::art {

struct Colour {
    u8 r = 0, g = 0, b = 0, a = 255;
};

struct Part {
    enum Kind { ELLIPSE, RECT, ROUND, POLY, LINE, USE, TEXT };
    enum Align { LEFT, CENTRE, RIGHT };
    // ERASE clears the part's pixels (its colour unused); on a `use`, every
    // part of the shape erases.
    enum Style { OUTLINED, PLAIN, SHINE, ERASE };
    Kind kind = RECT;
    std::vector<f32> values; // the kind's numbers in order
    Colour colour;
    Style style = OUTLINED;
    std::string shape;       // USE: the shape's name
    bool mirrorX = false, mirrorY = false;
    // TEXT: the words, the font file (of the DejaVu folder) and the alignment
    // of the line at its anchor (values: x, baseline y, size in pixels); the
    // language whose copy of the image shows it ("" for every copy).
    std::string text, font, language;
    Align align = LEFT;
    s32 line = 0;            // source line, for messages
};

struct Sheet {
    s32 cellWidth = 0, cellHeight = 0;
    s32 columns = 0, rows = 0;
    std::map<std::string, std::vector<Part>> shapes;
    std::map<s32, std::vector<Part>> cells;
    // The languages that texts are marked with ("text:de ..."): the sheet is
    // drawn once for each of them.
    std::set<std::string> languages;
};

struct Image {
    s32 width = 0, height = 0;
    std::vector<u8> rgba; // rows top down
    Colour at(s32 x, s32 y) const {
        const u8* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// The folder of the fonts that text parts name.
extern const char* const kFontFolder;

bool parse(const std::string& text, Sheet& sheet, std::string& error);
// False with a reason when a cell uses an unknown shape or shapes nest too deep.
// Texts marked with a language are drawn only into that language's copy.
bool render(const Sheet& sheet, Image& image, std::string& error, const std::string& language = "");
// The image as PNG bytes; empty when it cannot be encoded.
std::string encodePng(const Image& image);

// The outline and highlight tones of a colour.
Colour darker(const Colour& c);
Colour lighter(const Colour& c);

} // namespace tools::art
