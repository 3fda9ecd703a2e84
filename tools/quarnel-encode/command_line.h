// The options of quarnel-encode and their parsing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel.h"
#include "test_chart.h"

struct CommandLine {
    // None: standard input, or the built-in test chart (see `chart`). "-" stands for standard
    // input and is then the only input.
    std::vector<std::string> inputPaths;
    // --chart or --chart-size: encode the built-in test chart (no FILE may be given). Without
    // FILE and without this, the tool reads standard input unless that is a terminal.
    bool chart = false;
    std::string outputPath;       // -o, only with at most one input; "-": standard output
    std::string outputDirectory;  // -d; empty: each output beside its input
    // -c: the one JPEG goes to standard output; once parsed, `outputPath` is then "-".
    bool toStandardOutput = false;
    // -f: replace an existing output even if it is read-only; -n: never replace an existing
    // output, skip that input instead. At most one of them, and neither with --count.
    bool force = false;
    bool noClobber = false;
    uint8_t quality = 85;
    uint8_t sampling = QUARNEL_SAMPLING_H2V2;
    bool countOnly = false;
    bool verbose = false;  // --verbose or --stats
    bool help = false;
    bool version = false;
    // -j: at most this many files encoded at once; 0 until given (then: one per processor).
    uint32_t parallelJobs = 0;
    // --dpi: the JFIF resolution in dots per inch for every output; 0 leaves the input's own
    // (a BMP's), or none.
    uint16_t densityX = 0;
    uint16_t densityY = 0;
    // --restart N: a restart marker every N MCU rows; --restart NB: every N MCUs (as cjpeg's
    // -restart). 0: no markers.
    uint32_t restartRows = 0;
    uint32_t restartMcus = 0;
    bool chartSizeGiven = false;
    uint32_t chartWidth = kDefaultChartWidth;
    uint32_t chartHeight = kDefaultChartHeight;
};

// Parses the arguments after the program name. Options and inputs may come in any order;
// values follow their option as the next argument or after '=' ("--quality=90", "-q90").
// "--" ends the options: every argument after it is an input, even one starting with '-'.
// Returns false with the reason in `error` for an unknown option, a missing or out-of-range
// value, or a combination that cannot work (-o or -c with several inputs, "-" among several
// inputs, -f with -n).
// `expandInput`, when given, turns each input argument into the inputs it stands for (Windows'
// wildcards: wildcard_expansion.h), before the rules between inputs and options are checked.
using InputExpander = std::function<std::vector<std::string>(const std::string& argument)>;
bool ParseCommandLine(std::span<const std::string_view> arguments, CommandLine& commandLine,
                      std::string& error, const InputExpander& expandInput = {});

// The text printed by --help.
std::string UsageText();

// The few lines printed to standard error when no input is given at a terminal.
std::string ShortUsageText();
