// The system directory lookup against the double of GetSystemDirectoryA: paths
// that do not fit a MAX_PATH buffer take a second call of the size the first
// one named, and a failed call is reported and never entered as a directory.
#include <gtest/gtest.h>

#include <optional>

#include "fake_platform.h"
#include "system_directory.h"

namespace {

// A drive, a backslash and then letters: exactly `length` characters.
std::string PathOfLength(std::size_t length) {
    return "C:\\" + std::string(length - 3, 's');
}

struct LookupCase {
    const char* label;
    std::size_t pathLength;
    std::vector<std::uint32_t> bufferSizes;  // the size given to each call, in order
};

void PrintTo(const LookupCase& lookupCase, std::ostream* out) {
    *out << lookupCase.label;
}

class SystemDirectoryLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

// The whole path becomes the current directory, however long it is.
TEST_P(SystemDirectoryLookup, WholePathIsFoundAndEntered) {
    const std::string path = PathOfLength(GetParam().pathLength);
    fake::State().systemDirectory = path;

    std::string directory;
    EXPECT_EQ(tidewell::GetSystemDirectoryPath(directory), 0);
    EXPECT_EQ(directory, path);
    EXPECT_EQ(fake::State().systemDirectoryBufferSizes, GetParam().bufferSizes);

    fake::State().systemDirectoryBufferSizes.clear();
    EXPECT_TRUE(tidewell::EnterSystemDirectory());
    EXPECT_EQ(fake::State().setCurrentDirectoryCalls, std::vector<std::string>{path});
    EXPECT_EQ(fake::State().errorOutput, "");
}

// A path of 259 characters and its NUL fill the MAX_PATH buffer of 260 bytes;
// one more character and the first call answers the size needed instead.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SystemDirectoryLookup,
    ::testing::Values(LookupCase{"Usual", 19, {260}},
                      LookupCase{"FillsMaxPath", 259, {260}},
                      LookupCase{"MaxPathCharacters", 260, {260, 261}},
                      LookupCase{"ThreeHundredCharacters", 300, {260, 301}},
                      LookupCase{"LongPathLimit", 32767, {260, 32768}}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

struct LookupFailure {
    const char* label;
    long error;                   // the error GetSystemDirectoryA leaves
    bool failsWithoutError;       // it returns 0 and names no error
    std::optional<std::size_t> laterPathLength;  // the path's length from the second call on
    long expectedError;
    std::size_t expectedCalls;
};

void PrintTo(const LookupFailure& failure, std::ostream* out) {
    *out << failure.label;
}

class SystemDirectoryLookupFailure : public ::testing::TestWithParam<LookupFailure> {
protected:
    void SetUp() override { fake::Reset(); }
};

// A failed lookup yields its error and no path; entering the system directory
// then writes one line with that error and never sets a current directory, so
// an empty path is never taken for the directory.
TEST_P(SystemDirectoryLookupFailure, FailureIsReportedAndNoDirectoryIsEntered) {
    fake::State().systemDirectory = PathOfLength(300);
    fake::State().getSystemDirectoryError = GetParam().error;
    fake::State().getSystemDirectoryFailsWithoutError = GetParam().failsWithoutError;
    if (GetParam().laterPathLength) {
        fake::State().systemDirectoryLater = PathOfLength(*GetParam().laterPathLength);
    }

    std::string directory = "left over";
    EXPECT_EQ(tidewell::GetSystemDirectoryPath(directory), GetParam().expectedError);
    EXPECT_EQ(directory, "");
    EXPECT_EQ(fake::State().systemDirectoryBufferSizes.size(), GetParam().expectedCalls);

    fake::State().systemDirectoryBufferSizes.clear();
    EXPECT_FALSE(tidewell::EnterSystemDirectory());
    EXPECT_EQ(fake::State().errorOutput,
              "Tidewell: cannot find the Windows system directory (error " +
                  std::to_string(GetParam().expectedError) + "); nothing was run\n");
    EXPECT_TRUE(fake::State().setCurrentDirectoryCalls.empty());
    EXPECT_EQ(fake::State().currentDirectory, fake::kStartFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SystemDirectoryLookupFailure,
    ::testing::Values(
        LookupFailure{"CallFails", fake::kErrorAccessDenied, false, std::nullopt, 5, 1},
        // No error code left behind is still a failure: ERROR_GEN_FAILURE.
        LookupFailure{"CallFailsNamingNoError", 0, true, std::nullopt, 31, 1},
        // A path that grew past the size the first call named: ERROR_INSUFFICIENT_BUFFER.
        LookupFailure{"PathGrowsBetweenTheTwoCalls", 0, false, 400, 122, 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
