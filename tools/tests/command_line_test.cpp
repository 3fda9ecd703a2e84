#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Parse(std::vector<std::string_view> arguments, CommandLine& commandLine,
           std::string& error) {
    return ParseCommandLine(arguments, commandLine, error);
}

TEST(CommandLine, DefaultsEncodeTheA4ChartAtQuality85With420) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(Parse({}, commandLine, error)) << error;
    EXPECT_TRUE(commandLine.inputPath.empty());
    EXPECT_EQ(commandLine.quality, 85);
    EXPECT_EQ(commandLine.sampling, 0);
    EXPECT_EQ(commandLine.chartWidth, 2480u);
    EXPECT_EQ(commandLine.chartHeight, 3508u);
    EXPECT_FALSE(commandLine.countOnly);
    EXPECT_EQ(DefaultOutputPath(commandLine), "quarnel-chart.jpg");
}

TEST(CommandLine, OptionsInEveryAcceptedSpelling) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string input;
        std::string output;
        unsigned quality;
        unsigned sampling;  // the parameter block's value: 0 = 4:2:0, 1 = 4:2:2, 2 = 4:4:4
        bool countOnly;
    };
    const Case cases[] = {
        {{"-q", "90", "in.bmp"}, "in.bmp", "", 90, 0, false},
        {{"in.ppm", "--quality=1", "-o", "out.jpg"}, "in.ppm", "out.jpg", 1, 0, false},
        {{"-q100", "--output=-"}, "", "-", 100, 0, false},
        {{"--sampling", "444"}, "", "", 85, 2, false},
        {{"-s422", "--count", "-"}, "-", "", 85, 1, true},
        {{"--sampling=420", "-o-"}, "", "-", 85, 0, false},
    };
    for (const Case& testCase : cases) {
        CommandLine commandLine;
        std::string error;
        ASSERT_TRUE(Parse(testCase.arguments, commandLine, error)) << error;
        EXPECT_EQ(commandLine.inputPath, testCase.input);
        EXPECT_EQ(commandLine.outputPath, testCase.output);
        EXPECT_EQ(commandLine.quality, testCase.quality);
        EXPECT_EQ(commandLine.sampling, testCase.sampling);
        EXPECT_EQ(commandLine.countOnly, testCase.countOnly);
    }
}

TEST(CommandLine, ChartSize) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(Parse({"--chart-size", "65535x1"}, commandLine, error)) << error;
    EXPECT_EQ(commandLine.chartWidth, 65535u);
    EXPECT_EQ(commandLine.chartHeight, 1u);
}

TEST(CommandLine, WrongCommandLinesNameTheProblem) {
    struct Case {
        std::vector<std::string_view> arguments;
        const char* expectedWords;
    };
    const Case cases[] = {
        {{"-q", "0"}, "quality must be a whole number from 1 to 100, not '0'"},
        {{"--quality=101"}, "not '101'"},
        {{"-q", "9x"}, "not '9x'"},
        {{"-q", "-5"}, "not '-5'"},
        {{"--sampling", "411"}, "sampling must be 420, 422 or 444"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"a.bmp", "b.bmp"}, "more than one input"},
        {{"-o"}, "'-o' needs a value"},
        {{"--output="}, "output path is empty"},
        {{"--count=1"}, "takes no value"},
        {{"--count", "-o", "x.jpg"}, "--count writes no output"},
        {{"--chart-size", "0x5"}, "WIDTHxHEIGHT"},
        {{"--chart-size", "64"}, "WIDTHxHEIGHT"},
        {{"--chart-size", "65536x2"}, "WIDTHxHEIGHT"},
        {{"--chart-size", "64x48", "in.bmp"}, "built-in chart only"},
    };
    for (const Case& testCase : cases) {
        CommandLine commandLine;
        std::string error;
        EXPECT_FALSE(Parse(testCase.arguments, commandLine, error)) << testCase.expectedWords;
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
    }
}

TEST(CommandLine, DefaultOutputReplacesTheInputsExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"scan.bmp", "scan.jpg"},
        {"dir/page.1.ppm", "dir/page.1.jpg"},
        {"dir.v2/page", "dir.v2/page.jpg"},
        {".hidden", ".hidden.jpg"},
        {"dir/.hidden", "dir/.hidden.jpg"},
        {"-", "-"},
    };
    for (const auto& [input, expected] : cases) {
        CommandLine commandLine;
        commandLine.inputPath = input;
        EXPECT_EQ(DefaultOutputPath(commandLine), expected);
    }
}

}  // namespace
