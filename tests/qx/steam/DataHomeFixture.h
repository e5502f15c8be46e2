#pragma once
// Data file system 0 with XDG_DATA_HOME pointed at a fresh scratch folder, so
// the save root lies below it; the variable is put back and the folder
// removed after each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/WindowsFileSystem.h"

namespace qx::steam::testing {

class DataHomeTest : public ::testing::Test {
protected:
    // Call from SetUp through ASSERT_NO_FATAL_FAILURE: folder below the temp
    // directory becomes XDG_DATA_HOME, appName the data file system's name.
    void startDataHome(const std::string& folder, const std::string& appName) {
        scratch = std::filesystem::temp_directory_path() / folder;
        std::filesystem::remove_all(scratch);
        const char* old = std::getenv("XDG_DATA_HOME");
        hadDataHome = old != nullptr;
        oldDataHome = old ? old : "";
        setenv("XDG_DATA_HOME", scratch.c_str(), 1);
        data = fs::WindowsFileSystem::create(fs::DATA_FILE_SYSTEM, appName);
        ASSERT_TRUE(data);
        saveRoot = fs::getSaveRootDir(fs::DATA_FILE_SYSTEM);
    }
    void TearDown() override {
        data.reset();
        if (hadDataHome)
            setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(scratch);
    }

    std::filesystem::path scratch;
    std::string oldDataHome, saveRoot;
    bool hadDataHome = false;
    std::shared_ptr<fs::WindowsFileSystem> data;
};

} // namespace qx::steam::testing
