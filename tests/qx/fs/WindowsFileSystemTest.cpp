// The disk file system in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/PathUtils.h"
#include "qx/fs/WindowsFileSystem.h"
#include "tests/support/Unprivileged.h"

using namespace qx::fs;
namespace stdfs = std::filesystem;

namespace {

constexpr s32 ID = 5;

class DiskFs : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in the string's own buffer, so pattern then names the created
        // folder; root ends with '/' so names can be appended directly.
        std::string pattern = (stdfs::temp_directory_path() / "qxfs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        // Registers the disk system under ID with the application name that the save folder uses.
        fs = WindowsFileSystem::create(ID, "Pibwren Test");
        ASSERT_TRUE(fs);
    }
    void TearDown() override {
        // Releases the file system first, then deletes the temporary folder and everything in it.
        fs.reset();
        stdfs::remove_all(root);
    }
    // put and get use standard streams directly, so the disk is set up and checked without the
    // code under test; get on a missing file gives an empty string.
    void put(const std::string& name, const std::string& content) {
        std::ofstream(root + name, std::ios::binary) << content;
    }
    std::string get(const std::string& name) {
        std::ifstream in(root + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    FilePtr openAt(const std::string& name, s32 mode) { return open(root + name, mode, ID); }

    std::string root;
    std::shared_ptr<WindowsFileSystem> fs;
};

} // namespace

TEST_F(DiskFs, OpenModeTable) {
    // mode, file present before, opens, position after opening, content after writing "XY"
    const struct {
        s32 mode;
        bool present;
        bool opens;
        s32 position;
        const char* after;
    } cases[] = {
        {1, true, true, 0, "0123456789"},          // read only: the write fails
        {1, false, false, 0, nullptr},
        {2, true, true, 0, "XY"},                  // created or emptied
        {2, false, true, 0, "XY"},
        {10, true, true, 0, "XY"},
        {3, true, true, 0, "XY23456789"},          // must exist, keeps content
        {3, false, false, 0, nullptr},
        {7, true, true, 0, "XY23456789"},
        {4, true, true, 10, "0123456789XY"},       // append
        {4, false, true, 0, "XY"},
        {6, true, true, 0, "XY23456789"},          // opened or created, from the start
        {6, false, true, 0, "XY"},
        {11, true, true, 0, "XY"},                 // must exist, emptied
        {11, false, false, 0, nullptr},
        {2 | 0x10, true, true, 0, "XY"},
        {3 | 0x10, true, true, 10, "0123456789XY"}, // bit 0x10: at the end
        {5, true, false, 0, nullptr},
        {8, true, false, 0, nullptr},
        {9, true, false, 0, nullptr},
        {0, true, false, 0, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row uses its own file f0, f1 and so on, so no row sees what an earlier one left.
        const std::string name = "f" + std::to_string(n++);
        if (c.present)
            put(name, "0123456789");
        FilePtr file = openAt(name, c.mode);
        EXPECT_EQ(bool(file), c.opens) << "mode " << c.mode << " present " << c.present;
        if (!file) {
            // A refused mode must neither create nor remove the file: its presence stays as it was
            // before the open.
            EXPECT_EQ(stdfs::exists(root + name), c.present) << "a failed open leaves the disk alone, mode " << c.mode;
            continue;
        }
        EXPECT_EQ(getPosition(file), c.position) << "mode " << c.mode;
        // The write's result is not checked; for read-only rows the content afterwards shows it
        // failed. Mode 3 on "0123456789" overwrites the first two bytes, giving "XY23456789",
        // while mode 4 starts at 10 and appends.
        write(file, "XY", 2);
        file.reset();
        EXPECT_EQ(get(name), c.after) << "mode " << c.mode << " present " << c.present;
    }
}

TEST_F(DiskFs, WritersExcludeOthersAndReadersShare) {
    put("s", "abc");
    FilePtr reader = openAt("s", MODE_READ);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(openAt("s", MODE_READ)) << "others may read too";
    EXPECT_FALSE(openAt("s", MODE_WRITE)) << "no writer while it is read";
    EXPECT_EQ(get("s"), "abc") << "the refused writer did not empty it";
    reader.reset();
    // Once the reader is gone a writer that keeps the content opens, and then even readers are
    // refused.
    FilePtr writer = openAt("s", MODE_WRITE_KEEP);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(openAt("s", MODE_READ));
}

TEST_F(DiskFs, ReadWriteSeekLengthAndContent) {
    FilePtr file = openAt("rw", MODE_WRITE);
    ASSERT_TRUE(file);
    EXPECT_EQ(write(file, "hello world", 11), 11);
    EXPECT_EQ(getLength(file), 11);
    EXPECT_TRUE(flush(file));
    // From the end of 11 bytes, -5 lands at 6; then +2 from there gives 8. A target before the
    // start and an origin of 3 are refused.
    EXPECT_TRUE(seek(file, -5, ORIGIN_END));
    EXPECT_EQ(getPosition(file), 6);
    EXPECT_TRUE(seek(file, 2, ORIGIN_CURRENT));
    EXPECT_EQ(getPosition(file), 8);
    EXPECT_FALSE(seek(file, -100, ORIGIN_BEGIN));
    EXPECT_FALSE(seek(file, 0, 3));
    char c;
    EXPECT_EQ(read(file, &c, 1), 0) << "written for writing only";
    file.reset();

    auto content = getFileContent(root + "rw", ID);
    ASSERT_TRUE(content);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(content->data), content->size), "hello world");
    put("empty", "");
    // An empty file on disk also has no content, and neither an empty path nor a folder opens as a
    // file.
    EXPECT_FALSE(getFileContent(root + "empty", ID));
    EXPECT_FALSE(openAt("", MODE_READ));
    EXPECT_FALSE(open(root, MODE_READ, ID)) << "a folder is not a file";
}

TEST_F(DiskFs, BackslashesAreSeparators) {
    stdfs::create_directory(root + "sub");
    put("sub/x.txt", "x");
    // Backslashes are taken as separators even though this system reports '/' as its own.
    EXPECT_TRUE(fileExists(root + "sub\\x.txt", ID));
    EXPECT_TRUE(dirExists(root + "sub\\", ID));
    EXPECT_TRUE(open(root + "sub\\x.txt", MODE_READ, ID));
}

TEST_F(DiskFs, ExistenceCopyMoveAndDestroy) {
    put("a", "one");
    stdfs::create_directory(root + "d");
    EXPECT_TRUE(fileExists(root + "a", ID));
    EXPECT_FALSE(fileExists(root + "d", ID)) << "a folder is not a file";
    EXPECT_FALSE(dirExists(root + "a", ID)) << "a file is not a folder";
    EXPECT_TRUE(dirExists(root + "d", ID));

    // The third argument refuses to replace an existing target: the first copy succeeds because
    // "b" is new, the second fails and keeps "two".
    EXPECT_TRUE(copyFile(root + "a", root + "b", true, ID));
    EXPECT_EQ(get("b"), "one");
    put("b", "two");
    EXPECT_FALSE(copyFile(root + "a", root + "b", true, ID));
    EXPECT_EQ(get("b"), "two");
    ::chmod((root + "b").c_str(), 0444);  // write-protected copies are still replaced
    EXPECT_TRUE(copyFile(root + "a", root + "b", false, ID));
    EXPECT_EQ(get("b"), "one");
    EXPECT_FALSE(copyFile(root + "a", root + "a", false, ID)) << "copying onto itself";
    EXPECT_EQ(get("a"), "one");

    put("c", "three");
    // moveFile takes the same flag: refused over "a" while it is set; without it the target is
    // replaced and the source is gone.
    EXPECT_FALSE(moveFile(root + "c", root + "a", true, ID));
    EXPECT_EQ(get("a"), "one");
    EXPECT_TRUE(moveFile(root + "c", root + "a", false, ID));
    EXPECT_EQ(get("a"), "three");
    EXPECT_FALSE(fileExists(root + "c", ID));

    // destroyFile refuses folders and files already gone; createDir makes only the last level and
    // destroyDir removes only an empty folder, while createDirectories makes every missing level.
    EXPECT_FALSE(destroyFile(root + "d", ID));
    EXPECT_TRUE(destroyFile(root + "a", ID));
    EXPECT_FALSE(destroyFile(root + "a", ID));
    EXPECT_TRUE(createDir(root + "d/e", ID));
    EXPECT_FALSE(createDir(root + "x/y", ID)) << "one level only";
    EXPECT_FALSE(destroyDir(root + "d", ID)) << "not empty";
    EXPECT_TRUE(destroyDir(root + "d/e", ID));
    EXPECT_TRUE(createDirectories(root + "p/q/r", ID));
    EXPECT_TRUE(dirExists(root + "p/q/r", ID));
}

// Only "no such file" is missing: a look that fails otherwise cannot tell,
// and says why; so does one that finds something other than a file.
TEST_F(DiskFs, ALookTellsAFailureFromAMissingFile) {
    put("a", "one");
    stdfs::create_directory(root + "d");
    ASSERT_EQ(::mkfifo((root + "pipe").c_str(), 0644), 0);
    // A link that points to itself cannot be resolved.
    stdfs::create_symlink(root + "loop", root + "loop");
    // "shut" gets every permission removed below and the root is set to 0755, so the account the
    // looks run under can enter the root but not search "shut".
    stdfs::create_directory(root + "shut");
    put("shut/b", "two");
    ::chmod((root + "shut").c_str(), 0);
    ::chmod(root.c_str(), 0755);
    const struct {
        std::string name;
        FileLook look;
        s32 error;
    } cases[] = {
        {"a", FileLook::FOUND, 0},
        {"d", FileLook::FAILED, EISDIR},   // a folder is not a file, nor is it missing
        {"pipe", FileLook::FAILED, EINVAL},
        {"none", FileLook::MISSING, 0},
        {"a/b", FileLook::MISSING, 0},     // a file where a folder belongs
        {"loop", FileLook::FAILED, ELOOP},
        {std::string(300, 'n'), FileLook::FAILED, ENAMETOOLONG},
        {"shut/b", FileLook::FAILED, EACCES}, // for an account that may not search the folder
    };
    // Each case's outcome is folded into one line of text, so the single comparison below shows
    // every name that went wrong; names are cut to eight characters, which keeps the 300-letter
    // case readable.
    const std::string looks = qx::test::runUnprivileged([&] {
        std::string text;
        for (const auto& c : cases) {
            // Starting at -1 proves the look writes its error each time, 0 included.
            s32 error = -1;
            const FileLook look = lookAtFile(root + c.name, ID, &error);
            text += c.name.substr(0, 8) + (look == c.look && error == c.error ? " as expected\n" : " NOT as expected\n");
        }
        return text;
    });
    ::chmod((root + "shut").c_str(), 0755);
    // "shut" gets its permissions back before this check, so even a failure leaves it deletable by
    // TearDown.
    EXPECT_EQ(looks, "a as expected\nd as expected\npipe as expected\nnone as expected\na/b as expected\n"
                     "loop as expected\nnnnnnnnn as expected\nshut/b as expected\n");
    EXPECT_EQ(lookAtFile(root + "a", ID + 1), FileLook::MISSING) << "no such file system";
    // Whether a file exists is asked as before: anything there but a folder.
    EXPECT_FALSE(fileExists(root + "d", ID));
    // A pipe counts as present for fileExists, though lookAtFile reports it as a failure.
    EXPECT_TRUE(fileExists(root + "pipe", ID));
}

TEST_F(DiskFs, ListingSkipsHiddenEntriesAndEndsForGood) {
    put("b.sav", "12345");
    put("a.sav", "1");
    put(".hidden.sav", "");
    put("c.txt", "");
    stdfs::create_directory(root + "dir.sav");
    // The pattern is matched against names only, so the folder "dir.sav" is listed and "c.txt" is
    // not.
    DirPtr dir = openDir(root, "*.sav", ID);
    ASSERT_TRUE(dir);
    std::vector<std::string> names;
    DirEntry entry;
    // Name order; the first entry found is reported even when hidden.
    while (readDir(dir, entry)) {
        names.push_back(entry.name);
        if (entry.name == "b.sav") {
            EXPECT_EQ(entry.size, 5u);
            EXPECT_FALSE(entry.isDirectory);
            EXPECT_GT(entry.lastWriteTime, 116444736000000000ull) << "100-ns steps since 1601";
        }
        if (entry.name == "dir.sav") {
            EXPECT_TRUE(entry.isDirectory);
            EXPECT_EQ(entry.size, 0u);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.sav", "a.sav", "b.sav", "dir.sav"}));
    // After the last entry the listing stays finished on later calls.
    EXPECT_FALSE(readDir(dir, entry));

    DirPtr all = openDir(root, "*", ID);
    names.clear();
    while (readDir(all, entry))
        names.push_back(entry.name);
    // With "*" the list starts with "." and "..", and ".hidden.sav" is left out.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.sav", "b.sav", "c.txt", "dir.sav"}));

    EXPECT_FALSE(openDir(root + "missing", "*", ID));
    EXPECT_FALSE(openDir("", "*", ID));
    DirPtr none = openDir(root, "*.none", ID);
    ASSERT_TRUE(none) << "an empty search still opens";
    EXPECT_FALSE(readDir(none, entry));
}

TEST_F(DiskFs, FileTimesAreWindowsUnits) {
    put("t", "x");
    FilePtr file = openAt("t", MODE_READ);
    struct stat st {};
    ASSERT_EQ(::stat((root + "t").c_str(), &st), 0);
    // Converts the stat time the same way: seconds moved to the Windows time origin, scaled to
    // 100-ns steps, plus the nanoseconds divided by 100; the free function and the member must
    // both give it exactly.
    const u64 expected = (static_cast<u64>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<u64>(st.st_mtim.tv_nsec) / 100;
    EXPECT_EQ(getLastWriteTime(file), expected);
    EXPECT_EQ(file->getLastWriteTime(), expected);
    EXPECT_GT(getLastAccessTime(file), 0u);
    put("u", "y");
    // "u" is written after "t", so its time is the same or later, and equal times also count as
    // newer.
    EXPECT_TRUE(isFileNewer(root + "u", root + "t", ID));
}

TEST_F(DiskFs, FoldersOfTheSystem) {
    const std::string app = getApplicationDir(ID);
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back(), '/');
    // rfind from position 0 is a prefix check: the application path must begin with the
    // application folder.
    EXPECT_EQ(getApplicationPath(ID).rfind(app, 0), 0u);
    EXPECT_EQ(getDirSeparator(ID), '/');
    EXPECT_TRUE(queryCapability1(ID));
    EXPECT_FALSE(queryCapability2(ID));

    const std::string cwd = getWorkingDir(ID);
    EXPECT_EQ(cwd.back(), '/');
    // Relative input is resolved against the working folder, so "a/./b/../c" becomes the working
    // folder plus "a/c"; from the root ".." goes nowhere, and the trailing '/' is kept.
    EXPECT_EQ(getAbsolutePath("a/./b/../c", ID), cwd + "a/c");
    EXPECT_EQ(getAbsolutePath("/x/../../y/", ID), "/y/");

    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = getTempDir(ID);
    EXPECT_EQ(temp.back(), '/');
    // Without TMPDIR the temporary folder falls back to "/tmp/"; otherwise only its final '/' is
    // checked.
    if (!tmp || !*tmp) {
        EXPECT_EQ(temp, "/tmp/");
    }
}

TEST_F(DiskFs, SaveRootFollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    EXPECT_EQ(getSaveRootDir(ID), root + "data/Quorrin/Pibwren Test/");
    EXPECT_TRUE(createSaveRootDir(ID));
    EXPECT_TRUE(stdfs::is_directory(root + "data/Quorrin/Pibwren Test"));
    auto odd = WindowsFileSystem::create(ID + 1, "a:b/..");
    // odd keeps ID + 1 registered; its name is made valid first, ':' and '/' becoming '_' along
    // with the final dot, so "a:b/.." gives "a_b_._".
    EXPECT_EQ(getSaveRootDir(ID + 1), root + "data/Quorrin/a_b_._/");
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(DiskFs, RelativePaths) {
    // The base counts as a folder with or without its trailing '/': from "/a/b" the way to
    // "/a/c/f.txt" goes up once, and the same folder gives an empty path.
    EXPECT_EQ(getRelativePath("/a/c/f.txt", "/a/b", ID), "../c/f.txt");
    EXPECT_EQ(getRelativePath("/a/b/", "/a/b", ID), "");
    EXPECT_EQ(getRelativePath("/a/b/c/d.txt", "/a/b/", ID), "c/d.txt");
    // Backslash input gives a result written with '/'.
    EXPECT_EQ(getRelativePath("C:\\a\\c\\f.txt", "C:\\a\\b", ID), "../c/f.txt");
    EXPECT_EQ(getPathRelativeToWorkingDir(getWorkingDir(ID) + "x/y", ID), "x/y");
}
