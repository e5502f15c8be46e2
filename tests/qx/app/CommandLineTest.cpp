/*
 * Checks how the command-line parser turns argument lists and text into named options. An argument
 * that starts with the prefix names an option, and a following argument without the prefix becomes
 * its value. The typed getters fall back to 0, 0.0 or false on missing or malformed values,
 * keepOnly drops names not in its list, and the process's own command line is parsed the same way.
 */
#include <gtest/gtest.h>

#include "qx/app/CommandLine.h"

using qx::app::CommandLine;

namespace {
CommandLine fromList(std::vector<const char*> args) {
    // parseArguments skips the first entry as the program path, so a placeholder goes in front;
    // without it the first real argument would be lost.
    args.insert(args.begin(), "pibwren");
    return CommandLine::parseArguments(static_cast<s32>(args.size()), args.data(), "--");
}
} // namespace

TEST(CommandLine, OptionsTakeTheFollowingArgumentAsValue) {
    CommandLine cl = fromList({"--width", "1024", "--nocursor", "--fps", "30"});
    EXPECT_EQ(cl.getOptions().size(), 3u);
    EXPECT_EQ(cl.getInteger("width"), 1024);
    EXPECT_TRUE(cl.hasOption("nocursor"));
    EXPECT_EQ(cl.getString("nocursor"), "");
    EXPECT_EQ(cl.getInteger("fps"), 30);

    CommandLine pair = fromList({"--a", "--b"});
    EXPECT_TRUE(pair.hasOption("a"));
    EXPECT_TRUE(pair.hasOption("b"));
    EXPECT_EQ(pair.getString("a"), "");

    // "stray" comes before any option and is dropped, while "-5" lacks the two-dash prefix, so it
    // is x's value and not an option.
    CommandLine stray = fromList({"stray", "--x", "-5"});
    EXPECT_EQ(stray.getOptions().size(), 1u);
    EXPECT_EQ(stray.getInteger("x"), -5);
    EXPECT_FALSE(stray.hasOption("stray"));
}

TEST(CommandLine, ProgramPathIsSkippedAndLastValueWins) {
    const char* only[] = {"--width"};
    // With a count of 1 only the program path is present, so even "--width" is skipped.
    EXPECT_TRUE(CommandLine::parseArguments(1, only, "--").getOptions().empty());

    CommandLine cl = fromList({"--level", "1", "--level", "2", "--width"});
    EXPECT_EQ(cl.getString("level"), "2");
    EXPECT_TRUE(cl.hasOption("width"));
    EXPECT_EQ(cl.getInteger("width"), 0);

    // An empty prefix makes every argument an option.
    const char* all[] = {"exe", "a", "b"};
    CommandLine cl2 = CommandLine::parseArguments(3, all, "");
    EXPECT_TRUE(cl2.hasOption("a"));
    EXPECT_TRUE(cl2.hasOption("b"));
    EXPECT_EQ(cl2.getString("a"), "");
}

TEST(CommandLine, TypedGettersFallBackOnBadValues) {
    // Expected results: " 42" parses as 42, but "42 " and "4.0" give 0; 2147483648, one past the
    // s32 maximum, also gives 0; getBool accepts only lowercase "true".
    CommandLine cl = fromList({"--i", "4.0", "--j", " 42", "--k", "42 ", "--big", "2147483648",
                               "--r", "1e3", "--r2", "1,5", "--b", "true", "--c", "True",
                               "--plus", "+7"});
    EXPECT_EQ(cl.getInteger("i"), 0);
    EXPECT_EQ(cl.getInteger("j"), 42);
    EXPECT_EQ(cl.getInteger("k"), 0);
    EXPECT_EQ(cl.getInteger("big"), 0);
    EXPECT_EQ(cl.getInteger("plus"), 7);
    EXPECT_EQ(cl.getInteger("missing"), 0);
    EXPECT_FLOAT_EQ(cl.getReal("r"), 1000.0f);
    EXPECT_FLOAT_EQ(cl.getReal("r2"), 0.0f);
    EXPECT_TRUE(cl.getBool("b"));
    EXPECT_FALSE(cl.getBool("c"));
    EXPECT_FALSE(cl.getBool("missing"));
}

TEST(CommandLine, ParseTextAndKeepOnly) {
    CommandLine cl = CommandLine::parseText("exe  --width 1024 --fps  30 --version", "--");
    EXPECT_EQ(cl.getInteger("width"), 1024);
    EXPECT_EQ(cl.getInteger("fps"), 30);
    cl.keepOnly({"width", "height", "version"});
    EXPECT_EQ(cl.getOptions().size(), 2u);
    EXPECT_TRUE(cl.hasOption("width"));
    EXPECT_TRUE(cl.hasOption("version"));
    EXPECT_FALSE(cl.hasOption("height"));
    EXPECT_FALSE(cl.hasOption("fps"));
}

TEST(CommandLine, ProcessCommandLineHasNoOptionsForTheTestRunner) {
    // The test runner is started without "--" options of its own... unless
    // gtest flags are given, which use "--gtest_"; those are still options.
    CommandLine cl = CommandLine::parse("--");
    // Option names are stored without the prefix, so a gtest flag shows up as a name starting with
    // "gtest".
    for (const auto& [name, value] : cl.getOptions()) EXPECT_EQ(name.rfind("gtest", 0), 0u) << name;
    EXPECT_EQ(qx::app::getCommandLine().getOptions(), cl.getOptions());
}
