#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/folders/DataFolder.h"
#include "tests/support/Files.h"

namespace folders = platform::folders;
namespace fsys = std::filesystem;

namespace {

const char* const kMarker = "config/config.bcfg";

void writeFile(const std::string& path) {
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream(path) << "x";
}

} // namespace

// A source tree with its build laid out below it (build/bin/pibwren beside
// build/data), a data folder holding no more than the marker, and a program
// copied where nothing lies beside it; started from each working folder.
TEST(DataFolder, TheWorkingFolderWhenItHoldsTheDataElseTheOneBesideTheProgram) {
    const qx::test::ScratchFolder scratchFolder("qx_datafolder");
    const std::string root = scratchFolder.path();
    ASSERT_FALSE(root.empty());
    const std::string source = root + "/source";
    const std::string build = source + "/build";
    const std::string data = build + "/data";
    const std::string program = build + "/bin/pibwren";
    const std::string lonely = root + "/elsewhere/bin/pibwren";
    writeFile(source + "/data/config/config.hive"); // the readable sources count for nothing
    writeFile(data + "/" + kMarker);
    writeFile(data + "/maps/ForestFalls/01_ForestFalls.piblevel");
    writeFile(root + "/partial/" + kMarker);
    fsys::create_directories(root + "/elsewhere/data/config"); // a data folder without the marker
    fsys::create_directories(root + "/elsewhere/bin");

    struct Case {
        const char* what;
        std::string working, program;
        std::string expected; // empty: none
    } cases[] = {
        {"the data folder", data, program, data},
        {"the build folder", build, program, data},
        {"the program's folder", build + "/bin", program, data},
        {"the source folder", source, program, data},
        {"the root folder", "/", program, data},
        {"a folder inside the data folder", data + "/maps", program, data},
        {"a data folder that is there but incomplete", root + "/partial", program, root + "/partial"},
        {"an unknown working folder", "", program, data},
        {"the data folder, the program unknown", data, "", data},
        {"the source folder, nothing beside the program", source, lonely, ""},
        {"the source folder, the program unknown", source, "", ""},
    };
    for (const Case& c : cases) {
        const folders::DataFolderChoice choice = folders::findDataFolder(c.working, c.program, kMarker, "Pibwren");
        EXPECT_EQ(choice.folder, c.expected) << c.what;
        EXPECT_EQ(choice.message.empty(), !c.expected.empty()) << c.what;
        EXPECT_EQ(choice.message.find('\n'), std::string::npos) << c.what;
    }

    // Where it looked and how to start it, in one line.
    EXPECT_EQ(folders::findDataFolder(source, lonely, kMarker, "Pibwren").message,
              "Pibwren: found no game data (config/config.bcfg) in the working folder " + source + " nor in " +
                  root + "/elsewhere/data beside the program; start the game with script/play in its source "
                  "folder, or from its data folder (cd " + root + "/elsewhere/data && " + lonely + ")");
}
