#include "test_directory.h"

#include <gtest/gtest.h>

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
