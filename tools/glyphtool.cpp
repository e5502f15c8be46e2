// glyphtool: builds a glyph set (".glyph") from a TrueType font, or shows what
// a glyph-set file holds.
//
//   glyphtool build --font <font.ttf> --size <points> [--depth 4|8]
//                   [--chars <utf-8 text> | --chars-file <file>] <output.glyph>
//       Without a character list: printable ASCII (33..126). A space never
//       gets a glyph (the set draws it with its word width).
//   glyphtool info [--dump <code>] <file.glyph>
//       The header and one line per glyph; --dump draws one glyph's alpha as
//       text (" .:-=+*#%@" from empty to solid).
#include "tools/glyph/FontRaster.h"
#include "tools/glyph/GlyphFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qx::tools::glyph;

namespace {

// Exits with code 2 for every command-line mistake. Read, rasterise and write failures return 1
// instead.
int usage() {
    std::fprintf(stderr,
                 "usage: glyphtool build --font <font.ttf> --size <points> [--depth 4|8]\n"
                 "                       [--chars <text> | --chars-file <file>] <output.glyph>\n"
                 "       glyphtool info [--dump <code>] <file.glyph>\n");
    return 2;
}

// Base 0 accepts decimal, "0x" hex and leading-zero octal: "0x41" gives 65 and "010" gives 8. The
// whole text must be consumed, so "12pt" is rejected.
bool parseInt(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 0);
    return end && end != text && *end == '\0';
}

int build(int argc, char** argv) {
    RasterOptions options;
    std::string output;
    bool haveChars = false;
    // Arguments start after the subcommand. A flag with no value after it fails every branch,
    // because it starts with "--", and ends in usage.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long n = 0;
        if (arg == "--font" && hasValue) {
            options.fontPath = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!parseInt(argv[++i], n)) return usage();
            options.pointSize = s32(n);
        } else if (arg == "--depth" && hasValue) {
            if (!parseInt(argv[++i], n) || (n != 4 && n != 8)) {
                std::fprintf(stderr, "glyphtool: depth must be 4 or 8\n");
                return 2;
            }
            options.depth = u16(n);
        } else if (arg == "--chars" && hasValue) {
            // A later --chars or --chars-file replaces an earlier list.
            options.codes = codesFromUtf8(argv[++i]);
            haveChars = true;
        } else if (arg == "--chars-file" && hasValue) {
            std::vector<u8> bytes;
            if (!loadFile(argv[++i], bytes)) {
                std::fprintf(stderr, "glyphtool: cannot read %s\n", argv[i]);
                return 1;
            }
            std::string text(bytes.begin(), bytes.end());
            // Line ends separate entries of the list; they are not characters to draw.
            std::string kept;
            // Dropping CR and LF byte by byte cannot split a character: in UTF-8 these bytes never
            // occur inside a multi-byte sequence.
            for (char c : text)
                if (c != '\n' && c != '\r') kept += c;
            options.codes = codesFromUtf8(kept);
            haveChars = true;
        } else if (arg.rfind("--", 0) != 0 && output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (options.fontPath.empty() || output.empty()) return usage();
    // The default set is used only when neither character option appeared, even if a given list
    // came out empty.
    if (!haveChars) options.codes = defaultCodes();

    GlyphFileData data;
    std::string error;
    std::vector<u16> missing;
    if (!rasterise(options, data, &error, &missing)) {
        std::fprintf(stderr, "glyphtool: %s\n", error.c_str());
        return 1;
    }
    // Characters the font lacks are only reported on stderr; the file is still written and the
    // exit code stays 0.
    for (u16 code : missing) std::fprintf(stderr, "glyphtool: the font has no glyph for U+%04X\n", code);
    std::vector<u8> bytes;
    if (!writeGlyphFile(data, bytes, &error)) {
        std::fprintf(stderr, "glyphtool: %s\n", error.c_str());
        return 1;
    }
    if (!saveFile(output, bytes)) {
        std::fprintf(stderr, "glyphtool: cannot write %s\n", output.c_str());
        return 1;
    }
    // The summary goes to stdout, and the diagnostics to stderr.
    std::printf("%s: %zu glyphs, %d points, depth %u, %zu bytes\n", output.c_str(), data.glyphs.size(),
                int(data.pointSize), unsigned(data.depth), bytes.size());
    return 0;
}

int info(int argc, char** argv) {
    std::string input;
    // Codes are unsigned 16-bit, so -1 matches no glyph and nothing is drawn unless --dump is
    // given.
    long dump = -1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump" && i + 1 < argc) {
            if (!parseInt(argv[++i], dump)) return usage();
        } else if (input.empty() && arg.rfind("--", 0) != 0) {
            input = arg;
        } else {
            return usage();
        }
    }
    if (input.empty()) return usage();
    std::vector<u8> bytes;
    if (!loadFile(input, bytes)) {
        std::fprintf(stderr, "glyphtool: cannot read %s\n", input.c_str());
        return 1;
    }
    GlyphFileData data;
    std::string error;
    if (!readGlyphFile(bytes, data, &error)) {
        std::fprintf(stderr, "glyphtool: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    std::printf("glyphs %zu\npoint size %d\ndepth %u\n", data.glyphs.size(), int(data.pointSize),
                unsigned(data.depth));
    // Ten steps: the index is alpha*9/255, so 0 gives ' ', 255 gives '@' and 128 gives 1152/255 =
    // 4, '='.
    static const char ramp[] = " .:-=+*#%@";
    for (const GlyphImage& g : data.glyphs) {
        std::printf("U+%04X %ux%u descent %d advance %u\n", g.code, g.width, g.height, int(g.descent), g.advance);
        // Every glyph with the dumped code is drawn, repeats included.
        if (long(g.code) != dump) continue;
        for (s32 y = 0; y < g.height; ++y) {
            std::string row;
            for (s32 x = 0; x < g.width; ++x) row += ramp[g.at(x, y) * 9 / 255];
            // The bars frame each row so blank columns at the edges stay visible.
            std::printf("  |%s|\n", row.c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The first argument picks the subcommand, and anything else prints usage.
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "build") == 0) return build(argc, argv);
    if (std::strcmp(argv[1], "info") == 0) return info(argc, argv);
    return usage();
}
