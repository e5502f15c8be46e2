/*
 * Turns a line-based sprite-sheet description into an RGBA image and then into PNG bytes. Parser
 * reads the sheet size, named colours, named shapes and per-cell part lists into a Sheet, checking
 * each statement's form; colour names resolve while parsing, but shape names resolve only when
 * drawing. render sizes the image and hands each cell's parts to Painter. Painter fills the pixel
 * centres that each part covers, places nested 'use' shapes through Place transforms down to a
 * fixed depth, and draws text from a font file's glyphs. encodePng then writes the finished image.
 */
#include "tools/art/ArtSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <stb_image_write.h>

#include "tools/formats/TextUtil.h"
#include "tools/glyph/FontRaster.h"

namespace tools::art {

// A text part's font is a file name joined to this folder; readText refuses names with '/' or
// "..", so the path stays in it.
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

namespace {

// The deepest that 'use' shapes may nest inside each other, which also ends a shape that uses
// itself.
constexpr s32 MAX_DEPTH = 8;
// The largest whole image side in pixels, checked as cell size times count.
constexpr s32 MAX_SIDE = 4096;

// The whole string must read as a float, and it must be finite, so "inf" and "nan" are refused.
bool isNumber(const std::string& s, f32& value) {
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(s.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// Base 10 with nothing trailing; the result is stored only when it lies within [min, max].
bool wholeNumber(const std::string& s, s32 min, s32 max, s32& value) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < min || v > max)
        return false;
    value = s32(v);
    return true;
}

// The two characters at `at` are read as hex; colourValue has already checked that they are hex
// digits.
u8 hexByte(const std::string& s, size_t at) { return u8(std::strtoul(s.substr(at, 2).c_str(), nullptr, 16)); }

// A point transform: mirror within the cell, then shift.
struct Place {
    // Offsets, mirror flags and the cell size to mirror within; apply mirrors first and shifts
    // afterwards. With width 32, mirrorX and dx 4, x 10 becomes 22, then 26.
    f32 dx = 0, dy = 0;
    bool mirrorX = false, mirrorY = false;
    f32 width = 0, height = 0;
    void apply(f32& x, f32& y) const {
        if (mirrorX)
            x = width - x;
        if (mirrorY)
            y = height - y;
        x += dx;
        y += dy;
    }
    // This placement followed by an outer one.
    Place then(const Place& outer) const {
        // Mirroring by the outer place flips this place's mirror flag and negates its shift before
        // the outer shift is added. Both places mirror within the same width and height, which
        // draw keeps equal.
        Place p = *this;
        if (outer.mirrorX) {
            p.mirrorX = !p.mirrorX;
            p.dx = -p.dx;
        }
        if (outer.mirrorY) {
            p.mirrorY = !p.mirrorY;
            p.dy = -p.dy;
        }
        p.dx += outer.dx;
        p.dy += outer.dy;
        return p;
    }
};

// Builds the Sheet one statement at a time. target points at the part list that the current shape
// or cell owns in the Sheet's maps, and the statements that follow add parts to it.
class Parser {
public:
    Parser(const std::string& text, Sheet& sheet, std::string& error)
        : lines_(text::splitAll(text, '\n')), sheet_(sheet), error_(error) {}

    bool run() {
        // Starts from an empty Sheet.
        sheet_ = Sheet();
        std::vector<Part>* target = nullptr;
        while (next()) {
            const std::string& keyword = args_[0];
            if (keyword == "sheet") {
                if (args_.size() != 5 || !wholeNumber(args_[1], 1, MAX_SIDE, sheet_.cellWidth) ||
                    !wholeNumber(args_[2], 1, MAX_SIDE, sheet_.cellHeight) ||
                    !wholeNumber(args_[3], 1, MAX_SIDE, sheet_.columns) || !wholeNumber(args_[4], 1, MAX_SIDE, sheet_.rows))
                    return fail("sheet CELL_WIDTH CELL_HEIGHT COLUMNS ROWS");
                if (sheet_.cellWidth * sheet_.columns > MAX_SIDE || sheet_.cellHeight * sheet_.rows > MAX_SIDE)
                    return fail("a sheet is at most " + std::to_string(MAX_SIDE) + " pixels a side");
            } else if (keyword == "colour") {
                Colour c;
                if (args_.size() < 3 || !colourValue(std::vector<std::string>(args_.begin() + 2, args_.end()), c))
                    return fail("colour NAME R G B [A] or colour NAME #RRGGBB[AA]");
                // A later colour of the same name replaces the earlier one for the lines after it.
                colours_[args_[1]] = c;
            } else if (keyword == "shape") {
                if (args_.size() != 2)
                    return fail("shape NAME");
                // Naming a shape again clears it, so the last definition of a name is the one
                // drawn.
                target = &sheet_.shapes[args_[1]];
                target->clear();
            } else if (keyword == "cell") {
                s32 index = 0;
                if (sheet_.columns == 0)
                    return fail("'sheet' comes before the cells");
                // The index runs from 0 to columns*rows-1: a sheet of 4 columns and 2 rows allows
                // cells 0 to 7.
                if (args_.size() < 2 || !wholeNumber(args_[1], 0, sheet_.columns * sheet_.rows - 1, index))
                    return fail("cell N, N from 0 to " + std::to_string(sheet_.columns * sheet_.rows - 1) +
                                " (anything after N is a comment)");
                target = &sheet_.cells[index];
                target->clear();
            } else if (!target) {
                return fail("'" + keyword + "' belongs to a shape or a cell");
            } else {
                Part part;
                if (!readPart(part))
                    return false;
                target->push_back(part);
            }
        }
        // A description must contain a 'sheet' statement, since every size and index depends on
        // it.
        if (sheet_.columns == 0)
            return fail("no 'sheet' statement");
        return true;
    }

private:
    // Returns the next line that has any words left once comments are cut. line_ is already
    // advanced, so fail reports the 1-based number.
    bool next() {
        while (line_ < lines_.size()) {
            std::string current = lines_[line_++];
            // '#' starts a comment at the start of a line or before a blank;
            // elsewhere it starts a colour value (#RRGGBB).
            for (size_t at = current.find('#'); at != std::string::npos; at = current.find('#', at + 1)) {
                const bool first = current.find_first_not_of(" \t") == at;
                // "rect 0 0 4 4 #ff0000 # red" keeps "#ff0000", because a letter follows its '#',
                // and cuts at "# red", because a blank follows.
                if (first || at + 1 == current.size() || current[at + 1] == ' ' || current[at + 1] == '\t') {
                    current.resize(at);
                    break;
                }
            }
            args_ = text::words(current);
            if (!args_.empty())
                return true;
        }
        return false;
    }

    bool fail(const std::string& message) {
        error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }

    // Accepts three forms: one "#RRGGBB" or "#RRGGBBAA" word, one colour name defined earlier, or
    // three or four decimal values 0 to 255. A single word shorter than 7 characters is looked up
    // as a name.
    bool colourValue(const std::vector<std::string>& a, Colour& c) {
        if (a.size() == 1 && a[0].size() >= 7 && a[0][0] == '#') {
            const std::string& h = a[0];
            if ((h.size() != 7 && h.size() != 9) || h.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                return false;
            c = {hexByte(h, 1), hexByte(h, 3), hexByte(h, 5), h.size() == 9 ? hexByte(h, 7) : u8(255)};
            return true;
        }
        if (a.size() == 1) {
            const auto found = colours_.find(a[0]);
            if (found == colours_.end())
                return false;
            c = found->second;
            return true;
        }
        if (a.size() != 3 && a.size() != 4)
            return false;
        // Alpha starts at 255, so three values give an opaque colour.
        s32 v[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < a.size(); ++i)
            if (!wholeNumber(a[i], 0, 255, v[i]))
                return false;
        c = {u8(v[0]), u8(v[1]), u8(v[2]), u8(v[3])};
        return true;
    }

    bool readPart(Part& part) {
        // Each keyword maps to its kind and its count of numbers. poly's 0 stands apart: it is
        // checked below as an even count of at least 6.
        static const std::map<std::string, std::pair<Part::Kind, size_t>> kinds = {
            {"ellipse", {Part::ELLIPSE, 4}}, {"rect", {Part::RECT, 4}}, {"round", {Part::ROUND, 5}},
            {"poly", {Part::POLY, 0}},       {"line", {Part::LINE, 5}}, {"use", {Part::USE, 2}},
        };
        // The line is kept on the part so that errors found while drawing can name it.
        part.line = s32(line_);
        if (args_[0] == "text" || args_[0].starts_with("text:"))
            return readText(part);
        const auto kind = kinds.find(args_[0]);
        if (kind == kinds.end())
            return fail("unknown statement '" + args_[0] + "'");
        part.kind = kind->second.first;
        size_t i = 1;
        if (part.kind == Part::USE) {
            if (args_.size() < 4)
                return fail("use SHAPE DX DY [mirror] [flip]");
            part.shape = args_[1];
            i = 2;
        }
        f32 v = 0;
        // Numbers are taken for as long as words read as numbers; the first word that does not
        // ends them. For 'use', the shape name comes first, so the numbers start at word 2.
        while (i < args_.size() && isNumber(args_[i], v)) {
            part.values.push_back(v);
            ++i;
        }
        const size_t wanted = kind->second.second;
        if (part.kind == Part::POLY ? (part.values.size() < 6 || part.values.size() % 2 != 0)
                                    : part.values.size() != wanted)
            return fail(part.kind == Part::POLY ? "poly X1 Y1 X2 Y2 X3 Y3 ... COLOUR: three points at least"
                                                : "'" + args_[0] + "' takes " + std::to_string(wanted) + " numbers");
        // use takes no colour; its only trailing words are mirror, flip and erase.
        if (part.kind == Part::USE) {
            for (; i < args_.size(); ++i) {
                if (args_[i] == "mirror")
                    part.mirrorX = true;
                else if (args_[i] == "flip")
                    part.mirrorY = true;
                else if (args_[i] == "erase")
                    part.style = Part::ERASE;
                else
                    return fail("use takes 'mirror', 'flip' and 'erase' after its offset, not '" + args_[i] + "'");
            }
            return true;
        }
        if (i >= args_.size() || !colourValue({args_[i]}, part.colour))
            return fail("'" + args_[0] + "' needs a colour (a name or #RRGGBB) after its numbers");
        // Style words after the colour are optional, and when several are given the last one wins.
        for (++i; i < args_.size(); ++i) {
            if (args_[i] == "plain")
                part.style = Part::PLAIN;
            else if (args_[i] == "shine")
                part.style = Part::SHINE;
            else if (args_[i] == "erase")
                part.style = Part::ERASE;
            else
                return fail("unknown style '" + args_[i] + "' (plain, shine or erase)");
        }
        return true;
    }

    // text[:LANGUAGE] X Y SIZE COLOUR FONT left|centre|right WORDS...
    bool readText(Part& part) {
        const char* usage = "text X Y SIZE COLOUR FONT left|centre|right WORDS... (text:LANGUAGE for one language)";
        part.kind = Part::TEXT;
        // The language follows "text:" and must be two lower-case letters. Each one seen is
        // recorded on the sheet.
        if (args_[0] != "text") {
            part.language = args_[0].substr(5);
            if (part.language.size() != 2 ||
                part.language.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
                return fail("a text's language is a two-letter code in lower case (text:de)");
            sheet_.languages.insert(part.language);
        }
        f32 v = 0;
        // Eight words at least: the keyword, X, Y, size, colour, font, alignment and one word of
        // text.
        if (args_.size() < 8)
            return fail(usage);
        for (size_t i = 1; i <= 3; ++i) {
            if (!isNumber(args_[i], v))
                return fail(usage);
            part.values.push_back(v);
        }
        if (part.values[2] < 1 || part.values[2] > 512)
            return fail("a text size is 1 to 512 pixels");
        if (!colourValue({args_[4]}, part.colour))
            return fail("'text' needs a colour (a name or #RRGGBB) after its numbers");
        part.font = args_[5];
        if (part.font.find('/') != std::string::npos || part.font.find("..") != std::string::npos)
            return fail("a font is a file name of " + std::string(kFontFolder));
        static const std::map<std::string, Part::Align> aligns = {
            {"left", Part::LEFT}, {"centre", Part::CENTRE}, {"right", Part::RIGHT}};
        const auto align = aligns.find(args_[6]);
        if (align == aligns.end())
            return fail(usage);
        part.align = align->second;
        part.style = Part::PLAIN;
        // The words are joined with single spaces, so runs of blanks in the source become one
        // space.
        for (size_t i = 7; i < args_.size(); ++i)
            part.text += (i > 7 ? " " : "") + args_[i];
        return true;
    }

    std::vector<std::string> lines_;
    size_t line_ = 0;
    std::vector<std::string> args_;
    std::map<std::string, Colour> colours_;
    Sheet& sheet_;
    std::string& error_;
};

// Even-odd crossing test over the points (x1, y1, x2, y2, ...): a ray toward +x flips the result
// at each edge it crosses. The division runs only when the two ends of an edge lie on opposite
// sides of y, so yj - yi is never 0 there.
bool insidePolygon(const std::vector<f32>& p, f32 x, f32 y) {
    bool inside = false;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const f32 xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Distance from (x, y) to the nearest point of the segment: the projection factor t is clamped to
// 0..1. A zero-length segment measures from its single point.
f32 segmentDistance(f32 x, f32 y, f32 x1, f32 y1, f32 x2, f32 y2) {
    const f32 dx = x2 - x1, dy = y2 - y1;
    const f32 lengthSquared = dx * dx + dy * dy;
    f32 t = lengthSquared > 0 ? ((x - x1) * dx + (y - y1) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const f32 ex = x1 + t * dx - x, ey = y1 + t * dy - y;
    return std::sqrt(ex * ex + ey * ey);
}

// Whether the pixel centre (x, y), in the shape's own coordinates, lies inside.
bool covers(const Part& part, f32 x, f32 y) {
    // ellipse is centre and radii, rect and round are x, y, width and height (half-open), round
    // adds a corner radius, and line is two ends and a thickness.
    const std::vector<f32>& v = part.values;
    switch (part.kind) {
    case Part::ELLIPSE: {
        if (v[2] <= 0 || v[3] <= 0)
            return false;
        const f32 nx = (x - v[0]) / v[2], ny = (y - v[1]) / v[3];
        return nx * nx + ny * ny <= 1.0f;
    }
    case Part::RECT:
        return x >= v[0] && x < v[0] + v[2] && y >= v[1] && y < v[1] + v[3];
    case Part::ROUND: {
        if (!(x >= v[0] && x < v[0] + v[2] && y >= v[1] && y < v[1] + v[3]))
            return false;
        // The corner radius is capped at half of each side. A point is tested against the nearest
        // point of the rectangle shrunk by r, so only the corners curve.
        const f32 r = std::min({v[4], v[2] / 2, v[3] / 2});
        const f32 cx = std::clamp(x, v[0] + r, v[0] + v[2] - r), cy = std::clamp(y, v[1] + r, v[1] + v[3] - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    }
    case Part::POLY:
        return insidePolygon(v, x, y);
    case Part::LINE:
        return segmentDistance(x, y, v[0], v[1], v[2], v[3]) <= v[4] / 2;
    // Shapes and text are drawn by draw and write, not by filling.
    case Part::USE:
    case Part::TEXT:
        return false;
    }
    return false;
}

// Moves a part's points through the placement. Sizes, radii and line thickness stay as they are.
Part placed(const Part& part, const Place& place) {
    Part out = part;
    std::vector<f32>& v = out.values;
    auto point = [&](size_t i) { place.apply(v[i], v[i + 1]); };
    switch (part.kind) {
    case Part::ELLIPSE:
        point(0);
        break;
    case Part::RECT:
    case Part::ROUND: {
        // Both corners are transformed and the smaller ones kept, so a mirrored rectangle keeps a
        // positive size. With width 32 and mirrorX, x 2 to 6 becomes 26 to 30.
        f32 x1 = v[0], y1 = v[1], x2 = v[0] + v[2], y2 = v[1] + v[3];
        place.apply(x1, y1);
        place.apply(x2, y2);
        v[0] = std::min(x1, x2);
        v[1] = std::min(y1, y2);
        break;
    }
    case Part::POLY:
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            point(i);
        break;
    case Part::LINE:
        point(0);
        point(2);
        break;
    // Only the anchor moves; the alignment and the letters are not mirrored.
    case Part::TEXT:
        point(0);
        break;
    case Part::USE:
        break;
    }
    return out;
}

// Draws the parts of one cell at a time into the sheet image. The cell's origin is kept so that
// parts can work in cell coordinates.
class Painter {
public:
    Painter(const Sheet& sheet, Image& image, std::string& error, const std::string& language)
        : sheet_(sheet), image_(image), error_(error), language_(language) {}

    bool cell(s32 index, const std::vector<Part>& parts) {
        // Cell index to pixel origin, counted row by row: with 4 columns of width 32, cell 5 is
        // column 1, row 1, at x 32.
        originX_ = (index % sheet_.columns) * sheet_.cellWidth;
        originY_ = (index / sheet_.columns) * sheet_.cellHeight;
        Place identity;
        identity.width = f32(sheet_.cellWidth);
        identity.height = f32(sheet_.cellHeight);
        return draw(parts, identity, 0, false);
    }

private:
    // `erase`: inside an erasing `use`, every part clears its pixels.
    bool draw(const std::vector<Part>& parts, const Place& place, s32 depth, bool erase) {
        // Parts draw in order, so later ones paint over earlier ones.
        for (const Part& part : parts) {
            if (part.kind == Part::TEXT) {
                // A text with no language is drawn for every language; one with a language only
                // when that language is rendered.
                if (!part.language.empty() && part.language != language_)
                    continue;
                if (!write(placed(part, place)))
                    return false;
                continue;
            }
            if (part.kind != Part::USE) {
                Part shaped = placed(part, place);
                if (erase)
                    shaped.style = Part::ERASE;
                fill(shaped);
                continue;
            }
            // Shapes are looked up while drawing, so a shape may be defined after the lines that
            // use it.
            const auto shape = sheet_.shapes.find(part.shape);
            if (shape == sheet_.shapes.end())
                return fail(part, "unknown shape '" + part.shape + "'");
            if (depth >= MAX_DEPTH)
                return fail(part, "shapes nest deeper than " + std::to_string(MAX_DEPTH));
            Place inner;
            inner.width = place.width;
            inner.height = place.height;
            inner.dx = part.values[0];
            inner.dy = part.values[1];
            inner.mirrorX = part.mirrorX;
            inner.mirrorY = part.mirrorY;
            // The shape's own offset and mirroring come first, then the enclosing placement. An
            // erasing use passes its erasure down to every nested part.
            if (!draw(shape->second, inner.then(place), depth + 1, erase || part.style == Part::ERASE))
                return false;
        }
        return true;
    }

    bool fail(const Part& part, const std::string& message) {
        error_ = "line " + std::to_string(part.line) + ": " + message;
        return false;
    }

    // Fills the part's pixels of the cell; those on its edge (a 4-neighbour
    // outside it) take the outline tone.
    void fill(const Part& part) {
        const s32 w = sheet_.cellWidth, h = sheet_.cellHeight;
        // The coverage grid has a one-pixel border around the cell. Edge tests at the cell's sides
        // therefore see real samples, and a part that runs on past a side gets no outline there.
        std::vector<u8> inside(size_t(w + 2) * (h + 2), 0);
        for (s32 y = -1; y <= h; ++y)
            for (s32 x = -1; x <= w; ++x)
                inside[size_t(y + 1) * (w + 2) + (x + 1)] = covers(part, f32(x) + 0.5f, f32(y) + 0.5f);
        auto in = [&](s32 x, s32 y) { return inside[size_t(y + 1) * (w + 2) + (x + 1)] != 0; };
        if (part.style == Part::ERASE) {
            // Erasing makes the covered pixels fully transparent black.
            for (s32 y = 0; y < h; ++y)
                for (s32 x = 0; x < w; ++x)
                    if (in(x, y))
                        std::fill_n(&image_.rgba[(size_t(originY_ + y) * image_.width + originX_ + x) * 4], 4, u8(0));
            return;
        }
        // A shine part fills with the lighter colour. Only an outlined part draws its edge pixels
        // with the darker colour; every other style draws them with the body colour.
        const Colour body = part.style == Part::SHINE ? lighter(part.colour) : part.colour;
        const Colour edge = part.style == Part::OUTLINED ? darker(part.colour) : body;
        for (s32 y = 0; y < h; ++y) {
            for (s32 x = 0; x < w; ++x) {
                if (!in(x, y))
                    continue;
                const bool onEdge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
                put(originX_ + x, originY_ + y, onEdge ? edge : body);
            }
        }
    }

    // Draws a line of text from the font's anti-aliased glyphs: the pen
    // starts at the anchor (or half or all of the line's width left of it),
    // on the baseline; a space advances a third of the size.
    bool write(const Part& part) {
        qx::tools::glyph::RasterOptions options;
        options.fontPath = std::string(kFontFolder) + part.font;
        options.pointSize = s32(std::lround(part.values[2]));
        options.codes = qx::tools::glyph::codesFromUtf8(part.text);
        qx::tools::glyph::GlyphFileData glyphs;
        std::string why;
        std::vector<u16> missing;
        if (!qx::tools::glyph::rasterise(options, glyphs, &why, &missing))
            return fail(part, why);
        if (!missing.empty())
            return fail(part, "the font " + part.font + " has no character " + std::to_string(missing[0]));
        // Glyphs are indexed by character code, so each repeated character is drawn from the same
        // image.
        std::map<u16, const qx::tools::glyph::GlyphImage*> byCode;
        for (const auto& g : glyphs.glyphs)
            byCode[g.code] = &g;
        // A code with no glyph advances size/3, rounded: 5 pixels at size 16.
        const s32 space = s32(std::lround(part.values[2] / 3));
        const std::vector<u16> line = qx::tools::glyph::codesInOrder(part.text);
        s32 width = 0;
        for (const u16 code : line)
            width += byCode.count(code) ? byCode[code]->advance : space;
        s32 pen = s32(std::lround(part.values[0]));
        // A centred line of width 41 anchored at x 50 starts at pen 30.
        if (part.align == Part::CENTRE)
            pen -= width / 2;
        else if (part.align == Part::RIGHT)
            pen -= width;
        // A line cut off at the cell's side would pass unseen (a longer
        // translation, a larger size): it is a mistake of the description.
        if (pen < 0 || pen + width > sheet_.cellWidth)
            return fail(part, "the text '" + part.text + "' runs past the side of its cell (" + std::to_string(width) +
                                  " pixels wide from x " + std::to_string(pen) + ")");
        // The text's Y value is the baseline, not the top.
        const s32 baseline = s32(std::lround(part.values[1]));
        for (const u16 code : line) {
            const auto found = byCode.find(code);
            if (found == byCode.end()) {
                pen += space;
                continue;
            }
            const qx::tools::glyph::GlyphImage& g = *found->second;
            // The glyph's top is the baseline less the part above it: height 12, descent 3 and
            // baseline 20 give top 11.
            const s32 top = baseline - (s32(g.height) - g.descent);
            for (s32 y = 0; y < g.height; ++y) {
                for (s32 x = 0; x < g.width; ++x) {
                    const u8 alpha = g.alpha[size_t(y) * g.width + x];
                    const s32 px = pen + x, py = top + y;
                    // Only sideways overrun fails; glyph pixels above or below the cell are simply
                    // dropped.
                    if (alpha == 0 || px < 0 || py < 0 || px >= sheet_.cellWidth || py >= sheet_.cellHeight)
                        continue;
                    Colour c = part.colour;
                    // The glyph's coverage scales the colour's alpha: alpha 255 at coverage 128
                    // gives 128.
                    c.a = u8(c.a * alpha / 255);
                    put(originX_ + px, originY_ + py, c);
                }
            }
            pen += g.advance;
        }
        return true;
    }

    // Source-over blending of straight alpha.
    void put(s32 x, s32 y, const Colour& c) {
        u8* p = &image_.rgba[(size_t(y) * image_.width + x) * 4];
        // An opaque colour or an empty pixel is written as it is, with no blending.
        if (c.a == 255 || p[3] == 0) {
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
            return;
        }
        // a is the new alpha and b the old alpha left showing through. The colour is their
        // weighted mean, and the stored alpha is their sum: a half-transparent colour over an
        // opaque pixel stays opaque.
        const f32 a = c.a / 255.0f, b = p[3] / 255.0f * (1 - a), out = a + b;
        const u8 src[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = u8(std::lround((src[i] * a + p[i] * b) / out));
        p[3] = u8(std::lround(out * 255));
    }

    const Sheet& sheet_;
    Image& image_;
    std::string& error_;
    const std::string& language_;
    // The pixel origin of the cell being drawn, set by cell().
    s32 originX_ = 0, originY_ = 0;
};

} // namespace

// Each channel drops to 45%, so 200 becomes 90; alpha stays as it is.
Colour darker(const Colour& c) { return {u8(c.r * 45 / 100), u8(c.g * 45 / 100), u8(c.b * 45 / 100), c.a}; }

Colour lighter(const Colour& c) {
    // Each channel moves 55% of the way to 255, in integers: 100 becomes 100 + 155*55/100 = 185.
    auto up = [](u8 v) { return u8(v + (255 - v) * 55 / 100); };
    return {up(c.r), up(c.g), up(c.b), c.a};
}

bool parse(const std::string& text, Sheet& sheet, std::string& error) { return Parser(text, sheet, error).run(); }

// The image starts fully transparent, so cells with no parts stay empty. Cells draw in ascending
// index order, and drawing stops at the first error with the image only partly drawn.
bool render(const Sheet& sheet, Image& image, std::string& error, const std::string& language) {
    image.width = sheet.cellWidth * sheet.columns;
    image.height = sheet.cellHeight * sheet.rows;
    image.rgba.assign(size_t(image.width) * image.height * 4, 0);
    Painter painter(sheet, image, error, language);
    for (const auto& [index, parts] : sheet.cells)
        if (!painter.cell(index, parts))
            return false;
    return true;
}

std::string encodePng(const Image& image) {
    std::string out;
    // stb hands the encoded bytes to the callback, which appends them to out; the row stride is
    // width*4 bytes.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return out;
}

} // namespace tools::art
