/*
 * Checks two data formats, the option format (hive) and the translation sheet, and the
 * command-line compilers built on them. For each format, text is parsed, encoded, decoded, dumped
 * back to text and parsed again, and the bytes must match. Damaged bytes and faulty text must be
 * refused with exact messages. The last two tests run the built executables from
 * QX_BINARY_DIR/bin, on temporary files and on the sources under QX_SOURCE_DIR/data.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qx/loc/LocStr.h"
#include "tools/formats/HiveFormat.h"
#include "tools/formats/SheetFormat.h"
#include "tests/support/Files.h"

namespace hive = tools::hive;
namespace sheet = tools::sheet;

namespace {

// 'pib.game.lives' appears once as an integer and once as a real, which parses because duplicates
// are refused per type. The string carries escaped quotes, a newline and a \x01 escape.
const char* kHiveText =
    "# tuning\n"
    "integer pib.game.lives = 3\n"
    "real pib.game.lives = 0.1\n"
    "real pib.game.speed = -2.5e-3\n"
    "string pib.menu.title = \"Pib \\\"wren\\\"\\n\\x01\"\n"
    "bool pib.menu.sound = true\n"
    "namespace pib.empty\n"
    "integer pib.top = -7\n";

TEST(HiveFormatTest, TextRoundTrip) {
    hive::Hive h;
    std::string error;
    ASSERT_TRUE(hive::parseText(kHiveText, h, error)) << error;
    const std::string bytes = hive::encode(h);

    hive::Hive decoded;
    ASSERT_TRUE(hive::decode(bytes, decoded, error)) << error;
    const std::string text = hive::toText(decoded);
    hive::Hive again;
    ASSERT_TRUE(hive::parseText(text, again, error)) << error << "\n" << text;
    // Comparing the encoded bytes shows the dump keeps every value; the dumped text must also come
    // back unchanged after a second round.
    EXPECT_EQ(hive::encode(again), bytes);
    EXPECT_EQ(hive::toText(again), text);

    EXPECT_EQ(decoded.root.name, "pib");
    // The root 'pib' has three child namespaces: game, menu and the empty one. 'pib.top' is an
    // option of the root itself, not a child.
    ASSERT_EQ(decoded.root.children.size(), 3u);
    EXPECT_EQ(decoded.root.children[2].name, "empty");
    EXPECT_EQ(decoded.findTable(hive::TYPE_STRING)->strings[0], "Pib \"wren\"\n\x01");
    // The first real declared, 0.1, is expected at index 0 of the real table.
    EXPECT_EQ(decoded.findTable(hive::TYPE_REAL)->reals[0], 0.1f);
}

TEST(HiveFormatTest, TextErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"integer pib.a = 1\ninteger other.b = 2\n", "line 2: every path must start with the root namespace \"pib\""},
        {"integer pib.a = 1\ninteger pib.a = 2\n", "line 2: duplicate integer option \"pib.a\""},
        {"integer pib = 1\n", "line 1: an option's path needs a namespace and a name"},
        {"float pib.a = 1\n", "line 1: expected a type (string, real, integer, bool) or \"namespace\", found \"float\""},
        {"integer pib.a = 1.5\n", "line 1: not a 32-bit integer: 1.5"},
        {"integer pib.a = 2147483648\n", "line 1: not a 32-bit integer: 2147483648"},
        {"bool pib.a = yes\n", "line 1: not true or false: yes"},
        {"string pib.a = \"open\n", "line 1: string without its closing quote"},
        {"string pib.a = bare\n", "line 1: a string must be written in double quotes"},
        {"real pib..a = 1\n", "line 1: bad path \"pib..a\""},
        {"integer pib.a 1\n", "line 1: expected '=' after the option's path"},
        {"# nothing\n", "no root namespace: the file declares nothing"},
    };
    // Messages are compared whole, so any change of wording fails these cases.
    for (const Case& c : cases) {
        hive::Hive h;
        std::string error;
        EXPECT_FALSE(hive::parseText(c.text, h, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(HiveFormatTest, DecodeRefusesDamagedFiles) {
    hive::Hive h;
    std::string error;
    ASSERT_TRUE(hive::parseText(kHiveText, h, error));
    const std::string bytes = hive::encode(h);
    hive::Hive out;
    // Every proper prefix of a valid file, down to zero bytes, must be refused.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(hive::decode(bytes.substr(0, length), out, error)) << length;
    // Only the version field changes and the rest of the file stays valid, so the refusal comes
    // from the version alone.
    hive::Hive v2 = h;
    v2.version = 2;
    EXPECT_FALSE(hive::decode(hive::encode(v2), out, error));
    EXPECT_EQ(error, "unsupported version 2");

    // An index outside its table is dumped as a comment.
    h.root.options.push_back({"bad", hive::TYPE_BOOL, 9});
    // The text declares one bool, so index 9 is out of range; decode still accepts the file and
    // only the dump flags it.
    ASSERT_TRUE(hive::decode(hive::encode(h), out, error));
    EXPECT_NE(hive::toText(out).find("# bool pib.bad: index 9 lies outside its table\n"), std::string::npos);
}

// '\\\\' in this source is one escaped backslash in the text and '\\t' an escaped tab. The
// 'umlaut' row holds a character beyond 16 bits, checked below as a surrogate pair. '@12345' gives
// a hash directly instead of a key to hash.
const char* kSheetText =
    "key\ten\tde\n"
    "# menu texts\n"
    "title\tPibwren\tPibwren\n"
    "start\tStart \\\\ go\tLos gehts\\tjetzt\n"
    "umlaut\tnaive\tna\xC3\xAFv \xF0\x9F\x98\x80\n"
    "empty\t\t\n"
    "@12345\tby hash\tper Hash\n";

TEST(SheetFormatTest, TextRoundTrip) {
    sheet::Sheet s;
    std::string error;
    ASSERT_TRUE(sheet::parseText(kSheetText, s, error)) << error;
    // The header and the comment line are not records, so seven lines give five records.
    ASSERT_EQ(s.records.size(), 5u);
    EXPECT_EQ(s.records[0].hash, qx::loc::hashKey("title"));
    EXPECT_EQ(s.records[1].texts[0], u"Start \\ go");
    EXPECT_EQ(s.records[1].texts[1], u"Los gehts\tjetzt");
    EXPECT_EQ(s.records[2].texts[1], u"na\u00efv \U0001F600");
    EXPECT_EQ(s.records[4].hash, 12345u);
    const std::string bytes = sheet::encode(s);

    sheet::Sheet decoded;
    ASSERT_TRUE(sheet::decode(bytes, decoded, error)) << error;
    const std::string text = sheet::toText(decoded);
    sheet::Sheet again;
    ASSERT_TRUE(sheet::parseText(text, again, error)) << error << "\n" << text;
    EXPECT_EQ(sheet::encode(again), bytes);

    // Every prefix of the sheet bytes is refused too; 'decoded' only serves as a target here.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(sheet::decode(bytes.substr(0, length), decoded, error)) << length;
}

TEST(SheetFormatTest, TextErrors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"key\teng\n", "line 1: a language code has two characters, found \"eng\""},
        {"key\n", "line 1: the header names no language"},
        {"key\ten\ten\n", "line 1: language \"en\" given twice"},
        {"key\ten\tde\na\tonly one\n", "line 2: expected a key and 2 texts, found 2 cells"},
        {"key\ten\na\tx\na\ty\n", "line 3: \"a\" has the same hash as \"a\""},
        {"key\ten\n@97\tx\na\ty\n", "line 3: \"a\" has the same hash as \"@97\""},
        {"key\ten\n@x\ty\n", "line 2: \"@x\" is not '@' followed by a decimal hash"},
        {"key\ten\na\t\xC3\x28\n", "line 2: the en text is not valid UTF-8"},
        {"key\ten\na\tbad \\q\n", "line 2: unknown escape \\q"},
        {"", "no header line with the language codes"},
    };
    // The '@97' case expects the key 'a' to hash to 97, so a hash given directly collides with a
    // hashed key just as two equal keys do.
    for (const Case& c : cases) {
        sheet::Sheet s;
        std::string error;
        EXPECT_FALSE(sheet::parseText(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The executables themselves: compile, dump, compile the dump again.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FormatToolsTest, CommandLineRoundTrips) {
    // mkdtemp replaces the six Xs in place, so on success pattern holds the new folder's name.
    std::string pattern = testing::TempDir() + "formattools.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    const std::string bin = std::string(QX_BINARY_DIR) + "/bin/";
    struct Tool {
        const char* name;
        const char* text;
        const char* extension;
    } tools[] = {{"hivetool", kHiveText, ".bcfg"}, {"sheettool", kSheetText, ".loc"}};
    for (const Tool& tool : tools) {
        const std::string base = dir + "/" + tool.name;
        spit(base + ".txt", tool.text);
        const std::string exe = bin + tool.name;
        // Compile, dump, then compile the dump: equal bytes from both compiles show the dump loses
        // nothing.
        ASSERT_EQ(std::system((exe + " compile " + base + ".txt " + base + tool.extension).c_str()), 0);
        ASSERT_EQ(std::system((exe + " dump " + base + tool.extension + " " + base + ".dump").c_str()), 0);
        ASSERT_EQ(std::system((exe + " compile " + base + ".dump " + base + "2" + tool.extension).c_str()), 0);
        EXPECT_EQ(qx::test::readFileBytes(base + tool.extension), qx::test::readFileBytes(base + "2" + tool.extension)) << tool.name;
        EXPECT_EQ(std::system((exe + " --help > /dev/null").c_str()), 0);
        // A bad input fails with a message and leaves no output behind.
        spit(base + ".bad", "garbage\n");
        // "garbage" is valid in neither format; the exit status must be nonzero and the target
        // must read back empty.
        EXPECT_NE(std::system((exe + " compile " + base + ".bad " + base + ".out 2>/dev/null").c_str()), 0);
        EXPECT_TRUE(qx::test::readFileBytes(base + ".out").empty());
    }
    std::filesystem::remove_all(dir);
}

// The data compilers take several SOURCE TARGET pairs in one run (the data
// layout hands them their files in batches): each pair gives the bytes of a
// run of its own, and a bad file among good ones is named, fails the run and
// leaves the others written. Each tool compiles its first and last shipped
// source (triggertool and animtool stand for the tools on the shared command
// line, hivetool and sheettool among them).
int exitStatus(const std::string& command) {
    // std::system returns a wait status; a run ended by a signal gives -1, which differs from the
    // 0, 1 and 2 the tests expect.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FormatToolsTest, SeveralPairsInOneRunCompileAsSingleRunsDo) {
    qx::test::ScratchFolder scratch("pairs");
    ASSERT_FALSE(scratch.path().empty());
    const std::string dir = scratch.path() + "/";
    const std::string bin = std::string(QX_BINARY_DIR) + "/bin/";
    spit(dir + "bad", "garbage\n");
    struct Tool {
        const char* command; // the tool and its options before the pairs
        const char* suffix;  // of its shipped sources
    } tools[] = {
        {"triggertool compile", ".trigger.xml"}, {"animtool compile", ".animset"},
        {"leveltool compile", ".level"},         {"leveltool compile --stored", ".testlevel"},
        {"artgen", ".art"},
    };
    for (const Tool& tool : tools) {
        // Tags every failure with the tool's command, since one loop covers five tools.
        SCOPED_TRACE(tool.command);
        std::vector<std::string> sources;
        // Collects every file under data ending in the tool's suffix, searched recursively;
        // sorting makes first and last the same on every run, since directory order is
        // unspecified.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(QX_SOURCE_DIR "/data")) {
            const std::string path = entry.path().string();
            if (path.ends_with(tool.suffix))
                sources.push_back(path);
        }
        ASSERT_FALSE(sources.empty());
        std::sort(sources.begin(), sources.end());
        const std::string first = sources.front(), last = sources.back();
        const std::string exe = bin + tool.command + " ";
        // Single runs give the reference bytes a1 and b1 that the batched runs must reproduce.
        ASSERT_EQ(exitStatus(exe + first + " " + dir + "a1 2>/dev/null"), 0);
        ASSERT_EQ(exitStatus(exe + last + " " + dir + "b1 2>/dev/null"), 0);
        const std::string a = qx::test::readFileBytes(dir + "a1"), b = qx::test::readFileBytes(dir + "b1");
        ASSERT_FALSE(a.empty() || b.empty());
        // (Compared as a whole: the files are too long to show.)
        const auto holds = [&](const char* name, const std::string& bytes) {
            return qx::test::readFileBytes(dir + name) == bytes;
        };

        EXPECT_EQ(exitStatus(exe + first + " " + dir + "a2 " + last + " " + dir + "b2 2>/dev/null"), 0);
        EXPECT_TRUE(holds("a2", a));
        EXPECT_TRUE(holds("b2", b));

        const std::string err = dir + "err";
        // The bad pair sits between the good ones: the run must exit 1, name the bad source
        // followed by ': ' on standard error, write no bad.out and still write both good targets,
        // so the pair after the failure still runs.
        EXPECT_EQ(exitStatus(exe + first + " " + dir + "a3 " + dir + "bad " + dir + "bad.out " + last + " " + dir +
                             "b3 2>" + err),
                  1);
        EXPECT_NE(qx::test::readFileBytes(err).find(dir + "bad: "), std::string::npos) << qx::test::readFileBytes(err);
        EXPECT_FALSE(std::filesystem::exists(dir + "bad.out"));
        EXPECT_TRUE(holds("a3", a));
        EXPECT_TRUE(holds("b3", b));

        // A source without its target is a usage error; nothing is written.
        EXPECT_EQ(exitStatus(exe + first + " " + dir + "a4 " + last + " 2>/dev/null"), 2);
        // Status 2 with an odd number of arguments, and a4 stays absent, so the arguments are
        // checked before any pair compiles.
        EXPECT_FALSE(std::filesystem::exists(dir + "a4"));
    }
}

} // namespace
