#include "command_line.h"

#include <charconv>
#include <optional>

namespace {

std::optional<uint32_t> ParseUnsigned(std::string_view text) {
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool ParseQuality(std::string_view text, CommandLine& commandLine, std::string& error) {
    const std::optional<uint32_t> quality = ParseUnsigned(text);
    if (!quality || *quality < 1 || *quality > 100) {
        error = "quality must be a whole number from 1 to 100, not '" + std::string(text) + "'";
        return false;
    }
    commandLine.quality = static_cast<uint8_t>(*quality);
    return true;
}

bool ParseSampling(std::string_view text, CommandLine& commandLine, std::string& error) {
    if (text == "420") {
        commandLine.sampling = QUARNEL_SAMPLING_H2V2;
    } else if (text == "422") {
        commandLine.sampling = QUARNEL_SAMPLING_H2V1;
    } else if (text == "444") {
        commandLine.sampling = QUARNEL_SAMPLING_H1V1;
    } else {
        error = "sampling must be 420, 422 or 444, not '" + std::string(text) + "'";
        return false;
    }
    return true;
}

bool ParseChartSize(std::string_view text, CommandLine& commandLine, std::string& error) {
    const size_t separator = text.find('x');
    std::optional<uint32_t> width;
    std::optional<uint32_t> height;
    if (separator != std::string_view::npos) {
        width = ParseUnsigned(text.substr(0, separator));
        height = ParseUnsigned(text.substr(separator + 1));
    }
    if (!width || !height || *width < 1 || *height < 1 || *width > 65535 || *height > 65535) {
        error = "chart size must be WIDTHxHEIGHT with each side 1..65535, not '" +
                std::string(text) + "'";
        return false;
    }
    commandLine.chartWidth = *width;
    commandLine.chartHeight = *height;
    commandLine.chartSizeGiven = true;
    return true;
}

enum class Option { kOutput, kQuality, kSampling, kChartSize, kCount, kStats, kHelp };

struct OptionName {
    std::string_view longName;
    char shortName;  // 0 if the option has none
    Option option;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    {"--output", 'o', Option::kOutput, true},      {"--quality", 'q', Option::kQuality, true},
    {"--sampling", 's', Option::kSampling, true},  {"--chart-size", 0, Option::kChartSize, true},
    {"--count", 0, Option::kCount, false},         {"--stats", 0, Option::kStats, false},
    {"--help", 'h', Option::kHelp, false},
};

// Finds the option that `argument` names. `inlineValue` receives the text after '=' of a long
// option or after the letter of a short one, if any.
const OptionName* FindOption(std::string_view argument, std::optional<std::string_view>& inlineValue) {
    for (const OptionName& name : kOptions) {
        if (argument.starts_with("--")) {
            const size_t equals = argument.find('=');
            if (argument.substr(0, equals) == name.longName) {
                if (equals != std::string_view::npos) {
                    inlineValue = argument.substr(equals + 1);
                }
                return &name;
            }
        } else if (name.shortName != 0 && argument.size() >= 2 && argument[1] == name.shortName) {
            if (argument.size() > 2) {
                inlineValue = argument.substr(2);
            }
            return &name;
        }
    }
    return nullptr;
}

bool ApplyOption(Option option, std::string_view value, CommandLine& commandLine,
                 std::string& error) {
    switch (option) {
        case Option::kOutput:
            if (value.empty()) {
                error = "the output path is empty";
                return false;
            }
            commandLine.outputPath = value;
            return true;
        case Option::kQuality:
            return ParseQuality(value, commandLine, error);
        case Option::kSampling:
            return ParseSampling(value, commandLine, error);
        case Option::kChartSize:
            return ParseChartSize(value, commandLine, error);
        case Option::kCount:
            commandLine.countOnly = true;
            return true;
        case Option::kStats:
            commandLine.stats = true;
            return true;
        case Option::kHelp:
            commandLine.help = true;
            return true;
    }
    return false;
}

}  // namespace

bool ParseCommandLine(std::span<const std::string_view> arguments, CommandLine& commandLine,
                      std::string& error) {
    bool inputGiven = false;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument.size() < 2 || argument[0] != '-') {
            // A lone "-" is standard input, like any other input name.
            if (inputGiven) {
                error = "more than one input file given ('" + commandLine.inputPath + "' and '" +
                        std::string(argument) + "')";
                return false;
            }
            commandLine.inputPath = argument;
            inputGiven = true;
            continue;
        }
        std::optional<std::string_view> inlineValue;
        const OptionName* name = FindOption(argument, inlineValue);
        if (name == nullptr) {
            error = "unknown option '" + std::string(argument) + "'";
            return false;
        }
        if (!name->takesValue && inlineValue) {
            error = "option '" + std::string(name->longName) + "' takes no value";
            return false;
        }
        std::string_view value;
        if (name->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (index + 1 < arguments.size()) {
                value = arguments[++index];
            } else {
                error = "option '" + std::string(argument) + "' needs a value";
                return false;
            }
        }
        if (!ApplyOption(name->option, value, commandLine, error)) {
            return false;
        }
    }
    if (commandLine.chartSizeGiven && inputGiven) {
        error = "--chart-size applies to the built-in chart only, not to an input file";
        return false;
    }
    if (commandLine.countOnly && !commandLine.outputPath.empty()) {
        error = "--count writes no output; leave out -o";
        return false;
    }
    return true;
}

std::string DefaultOutputPath(const CommandLine& commandLine) {
    if (commandLine.inputPath.empty() || commandLine.inputPath == "-") {
        return commandLine.inputPath.empty() ? "quarnel-chart.jpg" : "-";
    }
    const std::string& input = commandLine.inputPath;
    const size_t slash = input.find_last_of("/\\");
    const size_t dot = input.find_last_of('.');
    // A dot that starts the file name (".profile") begins no extension.
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? input.substr(0, dot) : input) + ".jpg";
}

std::string UsageText() {
    return R"(Usage: quarnel-encode [OPTIONS] [INPUT]

Compresses an image into a baseline JPEG (JFIF) file with the Quarnel library.

INPUT is a BMP, a binary PPM (P6) or a binary PGM (P5) file, or "-" for standard
input. Without INPUT the built-in test chart is encoded: colour bars, gradients,
fine lines, a zone plate and block-letter text, 2480x3508 pixels (A4 at 300 dpi)
unless --chart-size says otherwise.

Options:
  -o, --output FILE     write the JPEG to FILE ("-" for standard output). Without
                        -o the output is INPUT with its extension replaced by
                        ".jpg" (standard output for standard input), or
                        quarnel-chart.jpg for the built-in chart.
  -q, --quality N       quality 1..100 (default 85)
  -s, --sampling MODE   chroma sampling 420, 422 or 444 (default 420); grey
                        images have no chroma and ignore it
      --count           run only the counting pass and print the exact length
                        of the JPEG stream in bytes; nothing is written
      --stats           print the image, the stream size and the speed of both
                        passes in megapixels per second to standard error
      --chart-size WxH  size of the built-in chart, each side 1..65535
  -h, --help            print this text

Accepted inputs:
  BMP  8-bit with a grey palette, 16-bit 5-5-5, 24-bit and 32-bit, uncompressed
       (BI_BITFIELDS only with the 5-5-5 or 8-8-8 masks). A bottom-up BMP is
       encoded in place; a top-down BMP is reordered bottom-up. Colour-palette,
       1- and 4-bit, 5-6-5 and compressed BMPs are refused: save them as 24-bit.
  PPM  binary (P6), maximum sample value 255.
  PGM  binary (P5), maximum sample value 255.

The stream length is first counted, then exactly that many bytes are written.
Nothing is printed on success unless --count or --stats asks for it.
Exit status: 0 on success, 1 if reading, encoding or writing failed, 2 for a
wrong command line.
)";
}
