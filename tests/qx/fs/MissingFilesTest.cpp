// The once-per-run word on stderr for a data file that cannot be used.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/fs/MissingFiles.h"

using namespace qx::fs;

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(MissingFiles, AFileAskedForAgainAndAgainIsNamedOnceAndEachOtherOnce) {
    std::vector<std::string> heard;
    setDataProblemListener([&](const std::string& line) { heard.push_back(line); });
    testing::internal::CaptureStderr();
    reportMissingDataFile("fx/particles/effects/asked_twice.trigger");
    reportMissingDataFile("fx/particles/effects/asked_twice.trigger");
    reportMissingDataFile("textures/other.png");
    reportMissingSoundCue("asked-twice");
    reportMissingSoundCue("asked-twice");
    const std::string err = testing::internal::GetCapturedStderr();
    setDataProblemListener(nullptr);
    EXPECT_EQ(countOf(err, "Missing data file: fx/particles/effects/asked_twice.trigger\n"), 1u) << err;
    EXPECT_EQ(countOf(err, "Missing data file: textures/other.png\n"), 1u) << err;
    EXPECT_EQ(countOf(err, "Missing sound cue: asked-twice\n"), 1u) << err;
    EXPECT_EQ(countOf(err, "\n"), 3u) << err;
    // A walking test hears every request, repeats too.
    EXPECT_EQ(heard.size(), 5u);
}

TEST(MissingFiles, ThreadsAskingForTheSameFileAtOnceNameItOnce) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                reportMissingDataFile("maps/raced.piblevel");
        });
    for (std::thread& t : threads)
        t.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Missing data file: maps/raced.piblevel\n");
}

TEST(MissingFiles, AFileThatIsThereButRefusedIsNamedUnreadable) {
    auto data = MemoryFileSystem::create(DATA_FILE_SYSTEM);
    ASSERT_TRUE(data);
    data->addFile("animdata/broken.anim", "not an animation set");
    testing::internal::CaptureStderr();
    reportDataFileFailure("animdata/broken.anim");
    reportDataFileFailure("animdata/absent.anim");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unreadable data file: animdata/broken.anim\nMissing data file: animdata/absent.anim\n");
}
