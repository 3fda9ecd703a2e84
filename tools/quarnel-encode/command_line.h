// The options of quarnel-encode and their parsing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quarnel.h"
#include "test_chart.h"

struct CommandLine {
    std::string inputPath;   // empty: encode the built-in test chart; "-": standard input
    std::string outputPath;  // empty: DefaultOutputPath; "-": standard output
    uint8_t quality = 85;
    uint8_t sampling = QUARNEL_SAMPLING_H2V2;
    bool countOnly = false;
    bool stats = false;
    bool help = false;
    bool chartSizeGiven = false;
    uint32_t chartWidth = kDefaultChartWidth;
    uint32_t chartHeight = kDefaultChartHeight;
};

// Parses the arguments after the program name. Options and the input may come in any order;
// values follow their option as the next argument or after '=' ("--quality=90", "-q90").
// Returns false with the reason in `error` for an unknown option, a missing or out-of-range
// value, a second input, or a combination that cannot work.
bool ParseCommandLine(std::span<const std::string_view> arguments, CommandLine& commandLine,
                      std::string& error);

// The output path used when -o is not given: the input's name with its extension replaced by
// ".jpg", or "quarnel-chart.jpg" for the built-in chart.
std::string DefaultOutputPath(const CommandLine& commandLine);

// The text printed by --help.
std::string UsageText();
