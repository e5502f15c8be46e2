// Compiles a level source (text) into a ".piblevel" file and dumps a level
// file back to its source text. The text form is described in
// tools/level/LevelFormat.md and in --help.
#include <iostream>
#include <string>
#include <vector>

#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"

namespace {

// TOOLS_PAIRS_HELP is a string-literal macro joined into this text at compile time.
const char* kHelp =
    "usage: leveltool compile [--stored] SOURCE LEVEL [SOURCE LEVEL ...]\n"
    "                                                   compile level sources into .piblevel files\n"
    "       leveltool dump [--stored] LEVEL [SOURCE]    write a level file back as source (stdout without SOURCE)\n"
    TOOLS_PAIRS_HELP
    "\n"
    "Levels are compressed (one block of the engine's compression container); test levels\n"
    "are read as stored: give --stored to write or read that form.\n"
    "\n"
    "Source form: one statement a line; blank lines and lines starting with '#' are skipped.\n"
    "  piblevel                    first statement\n"
    "  header W1 W2 W3 W4 W5       the five words the game skips (default 0)\n"
    "  name \"TEXT\"                 the level's wide name (UTF-8 here, UTF-16 in the file)\n"
    "  label \"TEXT\"                the second text (8-bit in the game)\n"
    "  size WIDTH HEIGHT           cells, 0 to 255 each; before the grids\n"
    "  animations \"FILE\"           tile animations below animdata/ (\"\" for none)\n"
    "  object egg X Y              egg (2 x 2 cells, top-left X Y)\n"
    "  object hero X Y             where Pib starts (the last one wins)\n"
    "  object monster X Y right|left\n"
    "  object brick X Y            switch brick\n"
    "  object crumble X Y 5|10|15|20   collapsing floor and its time\n"
    "  object code X Y CODE        any other object code (0 to 255)\n"
    "  item NAME COUNT             NAME: ghosttrap eggzooka bridgebuilder look bubble\n"
    "                              cratecreator brickswitch teleport bubzooka sucker, or a code\n"
    "  attributes                  the attribute grid follows\n"
    "  layer \"TILESET\"             a tile layer follows (tileset below textures/tiles/)\n"
    "A grid is a line 'legend C VALUE C VALUE ...' mapping characters to byte values,\n"
    "then HEIGHT rows of exactly WIDTH characters; or a line 'hex' and HEIGHT rows of\n"
    "two hex digits per cell. Attribute bytes: 0 open, 1 solid, 2 ladder, 3 hazard (+8 trap).\n"
    "Tile bytes: 0 empty, V shows tile V - 1 of the tileset.\n"
    "The game draws four tile layers; another number is compiled with a warning.\n";

// file holds the file's bytes, not a path. Stored levels are decoded as they are; otherwise they
// are unpacked first, and an unpack error returns false with its message.
bool readLevel(const std::string& file, bool stored, tools::level::LevelFile& level, std::string& error) {
    std::string bytes = file;
    if (!stored && !tools::level::unpack(file, bytes, error))
        return false;
    return tools::level::decode(bytes, level, error);
}

// Only prints a warning; the conversion still goes on. It applies to both compile and dump.
void warnAboutLayers(const char* path, const tools::level::LevelFile& level) {
    if (level.layers.size() != 4)
        std::cerr << path << ": warning: " << level.layers.size() << " tile layers; the game draws four\n";
}

// Compiles a source into a level file, or dumps a level file back as source
// (to stdout without TARGET); false (with the message) when it fails.
bool convert(bool isCompile, bool stored, const std::string& source, const std::string* target) {
    // The lambda turns input bytes into output bytes. Compile parses text, encodes it and packs it
    // unless --stored is given. Dump reads the level (unpacking unless --stored) and writes it
    // back as text. Any parse or read failure returns false with error set.
    return tools::convertFile("leveltool", source, target,
                              [&](const std::string& input, std::string& output, std::string& error) {
                                  tools::level::LevelFile level;
                                  if (isCompile ? !tools::level::parseText(input, level, error)
                                                : !readLevel(input, stored, level, error))
                                      return false;
                                  // Reported under the source argument's path, whichever direction
                                  // the conversion runs.
                                  warnAboutLayers(source.c_str(), level);
                                  if (!isCompile) {
                                      output = tools::level::toText(level);
                                  } else {
                                      output = tools::level::encode(level);
                                      if (!stored)
                                          output = tools::level::pack(output);
                                  }
                                  return true;
                              });
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::cout << kHelp;
        return 0;
    }
    bool stored = false;
    // --stored is recognized only right after the command word, as in "leveltool compile --stored
    // a.txt a.piblevel". Erasing it lets the checks below count only file arguments.
    if (args.size() > 1 && args[1] == "--stored") {
        stored = true;
        args.erase(args.begin() + 1);
    }
    // The words after "compile" must form a list that isPairList accepts as source-target pairs.
    const bool isCompile = !args.empty() && args[0] == "compile" && tools::isPairList(args.size() - 1);
    // Dump takes a LEVEL and an optional SOURCE, so two or three words including "dump".
    const bool isDump = (args.size() == 2 || args.size() == 3) && args[0] == "dump";
    if (!isCompile && !isDump) {
        std::cerr << kHelp;
        return 2;
    }
    // Drops the command word so args holds only file paths.
    args.erase(args.begin());
    if (isCompile)
        return tools::forEachPair(args, [&](const std::string& source, const std::string& target) {
            return convert(true, stored, source, &target);
        });
    // Without a SOURCE the target is nullptr, which sends the text to stdout. A failed dump exits
    // with 1.
    return convert(false, stored, args[0], args.size() == 2 ? &args[1] : nullptr) ? 0 : 1;
}
