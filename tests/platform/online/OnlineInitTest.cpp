// Why a start of the online stand-in fails: a save folder that cannot be
// made is named with its reason, a client that is not running gives no folder
// reason (its caller says that the client is not running).
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/online/Online.h"
#include "tests/support/Files.h"

namespace online = platform::online;
namespace fsys = std::filesystem;

namespace {

// Each test gets its own scratch folder; TearDown shuts online down so that a successful init does
// not carry into the next test.
class OnlineInitTest : public ::testing::Test {
protected:
    // An empty path means the scratch folder could not be made, so the test stops before writing
    // anything.
    void SetUp() override { ASSERT_FALSE(scratchFolder.path().empty()); }
    void TearDown() override { online::shutdown(); }

    qx::test::ScratchFolder scratchFolder{"qx_online_init"};
    // Declared after scratchFolder, so it is initialized from the already-made folder.
    const std::string root = scratchFolder.path();
};

} // namespace

TEST_F(OnlineInitTest, TheErrorNamesTheFolderThatCannotBeMade) {
    struct Case {
        const char* what;
        std::string inTheWay, root, error;
    };
    // Each case puts a file where a folder must go, either the cloud folder itself or a parent of
    // the root. The error names the requested folder with a trailing slash, then the path that
    // failed and its reason.
    const Case cases[] = {
        {"cloud is a file", "cloud", root + "/",
         "Could not create the save folder\n" + root + "/cloud/\n" + root + "/cloud: Not a directory."},
        {"the root is below a file", "file", root + "/file/online",
         "Could not create the save folder\n" + root + "/file/online/cloud/\n" + root + "/file: Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(root + "/" + c.inTheWay) << "kept";
        // Starting as "stale" shows that init overwrites the error rather than leaving it.
        std::string error = "stale";
        EXPECT_FALSE(online::init(c.root, &error));
        EXPECT_FALSE(online::isInitialized());
        EXPECT_EQ(error, c.error);
        std::ifstream kept(root + "/" + c.inTheWay);
        // The blocking file must be left untouched.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
        // Removed so that the next case starts clean.
        fsys::remove(root + "/" + c.inTheWay);
    }

    std::ofstream(root + "/online_settings.json") << R"({"running": false})";
    std::string error = "stale";
    // A client marked as not running fails init yet clears the error to empty.
    EXPECT_FALSE(online::init(root, &error));
    EXPECT_EQ(error, "") << "not running is no folder error";
    std::ofstream(root + "/online_settings.json") << R"({"running": true})";
    // The same root succeeds once the client is marked running.
    EXPECT_TRUE(online::init(root, &error));
    EXPECT_EQ(error, "");
}

// The default root follows the data home: without HOME the user database's
// home, never a shared folder such as /tmp.
TEST_F(OnlineInitTest, TheDefaultRootFollowsTheDataHome) {
    // Keeps each variable's value, empty when unset, to restore it at the end.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"XDG_DATA_HOME", {}}, {"HOME", {}}};
    for (Saved& v : saved)
        if (const char* value = std::getenv(v.name))
            v.value = value;

    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    // XDG_DATA_HOME is used as is, with Quorrin/Online/ appended.
    EXPECT_EQ(online::getDefaultRoot(), root + "/Quorrin/Online/");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (root + "/home").c_str(), 1);
    // Without XDG_DATA_HOME, HOME with .local/share is used instead.
    EXPECT_EQ(online::getDefaultRoot(), root + "/home/.local/share/Quorrin/Online/");
    ::unsetenv("HOME");
    const struct passwd* user = ::getpwuid(::getuid());
    // The user database's home counts only when absolute; otherwise the root must be empty.
    const std::string userHome = user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : "";
    // A home ending in a slash does not get a second one.
    EXPECT_EQ(online::getDefaultRoot(),
              userHome.empty() ? "" : userHome + (userHome.back() == '/' ? "" : "/") + ".local/share/Quorrin/Online/");

    // Restores the environment so that later tests see it unchanged.
    for (const Saved& v : saved) {
        if (v.value)
            ::setenv(v.name, v.value->c_str(), 1);
        else
            ::unsetenv(v.name);
    }
}
