/*
 * Creates the scratch folders and names them after the test GoogleTest reports as current. Both
 * functions must be called while a test runs, since outside one there is no current test to name
 * the folder after.
 */
#include "test_directory.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

std::filesystem::path FreshTestDirectory() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path directory =
        std::filesystem::path(QUARNEL_TOOLS_TEST_DIR) /
        (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}

std::filesystem::path FreshSharedTestDirectory() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string pattern = (std::filesystem::temp_directory_path() /
                           ("quarnel-" + std::string(test->test_suite_name()) + "." + test->name() +
                            ".XXXXXX"))
                              .string();
    // mkdtemp fills in the X's inside pattern itself and creates the folder with mode 0700, so the
    // chmod is needed to let other users enter.
    if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot make a shared test folder " << pattern;
        return FreshTestDirectory();
    }
    return pattern;
}
