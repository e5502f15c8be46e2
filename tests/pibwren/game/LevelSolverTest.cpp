// The solver on two small rooms: an egg on the floor is won in one move with
// a script that replays, and an egg on a ledge without a way up is proven
// out of reach.
#include <gtest/gtest.h>

#include "tools/level/LevelFile.h"
#include "tools/level/LevelSolver.h"

using pibwren::levels::LevelID;

namespace {

std::string room(s32 eggX, s32 eggY) {
    const std::vector<std::string> rows = {"..........", "..........", "......####", "..........", "..........",
                                           "##########"};
    std::string text = "piblevel\nsize 10 6\nobject hero 1 3\nobject egg " + std::to_string(eggX) + " " +
                       std::to_string(eggY) + "\nattributes\nlegend . 0 # 1\n";
    for (const std::string& row : rows)
        text += row + "\n";
    for (s32 layer = 0; layer < 4; ++layer) {
        text += "layer \"forestfalls/tileset.png\"\nlegend . 0\n";
        for (size_t r = 0; r < rows.size(); ++r)
            text += "..........\n";
    }
    return text;
}

TEST(LevelSolverTest, FindsTheShortestSolutionOrProvesThereIsNone) {
    const struct {
        s32 eggX, eggY;
        tools::level::SolveResult::Answer answer;
        s32 moves;
    } cases[] = {
        {6, 3, tools::level::SolveResult::FINISHABLE, 1},
        {6, 0, tools::level::SolveResult::NOT_FINISHABLE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eggY);
        tools::level::LevelFile file;
        std::string error;
        ASSERT_TRUE(tools::level::parseText(room(c.eggX, c.eggY), file, error)) << error;
        tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
        ASSERT_TRUE(services.loaded()) << "build the data target";
        const LevelID id(1, 2, pibwren::levels::LEVEL_STANDARD, "");
        services.placeLevel(id, tools::level::pack(tools::level::encode(file)));
        const tools::level::SolveResult result = tools::level::solveLevel(services, id, tools::level::SolveLimits{});
        EXPECT_EQ(result.answer, c.answer) << result.note;
        EXPECT_EQ(result.moves, c.moves);
        if (c.answer == tools::level::SolveResult::FINISHABLE) {
            // The script wins the level when played from its start.
            auto driver = services.start(id, error);
            ASSERT_TRUE(driver) << error;
            tools::level::SolutionPlayer player(*driver);
            EXPECT_TRUE(player.play(result.solution, error) && player.finish(error)) << error << "\n" << result.solution;
        }
    }
}

} // namespace
