#include "encoder_tool.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_io.h"
#include "image_reader.h"
#include "jpeg_encoding.h"
#include "test_chart.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* SamplingName(uint8_t sampling) {
    switch (sampling) {
        case QUARNEL_SAMPLING_H2V1:
            return "4:2:2";
        case QUARNEL_SAMPLING_H1V1:
            return "4:4:4";
        default:
            return "4:2:0";
    }
}

double MegapixelsPerSecond(const RasterImage& image, double seconds) {
    const double megapixels = double(image.width) * double(image.height) / 1e6;
    return seconds > 0 ? megapixels / seconds : 0.0;
}

void PrintStats(std::FILE* errors, const RasterImage& image, const CommandLine& commandLine,
                const EncodeOutcome& outcome) {
    std::fprintf(errors, "input: %s\n", image.origin.c_str());
    const std::string sampling =
        image.bitsPerPixel == 8 ? "grey" : std::string(SamplingName(commandLine.sampling));
    std::fprintf(errors, "%" PRIu32 "x%" PRIu32 " %u-bit %s q%u: %" PRIu32 " bytes", image.width,
                 image.height, unsigned{image.bitsPerPixel}, sampling.c_str(),
                 unsigned{commandLine.quality}, outcome.length);
    if (!commandLine.countOnly) {
        std::fprintf(errors, ", writing pass %.1f MP/s",
                     MegapixelsPerSecond(image, outcome.writingSeconds));
    }
    std::fprintf(errors, ", counting pass %.1f MP/s\n",
                 MegapixelsPerSecond(image, outcome.countingSeconds));
}

int Fail(std::FILE* errors, const std::string& message) {
    std::fprintf(errors, "quarnel-encode: %s\n", message.c_str());
    return kExitFailure;
}

}  // namespace

int RunEncoderTool(std::span<const std::string_view> arguments, std::FILE* input,
                   std::FILE* output, std::FILE* errors) {
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        std::fprintf(errors, "quarnel-encode: %s\nTry 'quarnel-encode --help'.\n", error.c_str());
        return kExitUsage;
    }
    if (commandLine.help) {
        std::fputs(UsageText().c_str(), output);
        return kExitSuccess;
    }

    std::string outputPath = commandLine.outputPath;
    if (!commandLine.countOnly && outputPath.empty()) {
        outputPath = DefaultOutputPath(commandLine);
        if (outputPath == commandLine.inputPath && outputPath != "-") {
            return Fail(errors, "the default output name '" + outputPath +
                                    "' is the input itself; name the output with -o");
        }
    }

    // `fileBytes` outlives `image`: a bottom-up BMP is encoded straight from the file's bytes.
    std::vector<uint8_t> fileBytes;
    RasterImage image;
    const std::string inputName =
        commandLine.inputPath == "-" ? std::string("standard input") : commandLine.inputPath;
    if (commandLine.inputPath.empty()) {
        if (!CheckRasterGeometry(commandLine.chartWidth, commandLine.chartHeight, 24, error)) {
            return Fail(errors, "test chart: " + error);
        }
        image = GenerateTestChart(commandLine.chartWidth, commandLine.chartHeight);
    } else if (!ReadInputFile(commandLine.inputPath, input, fileBytes, error)) {
        return Fail(errors, error);
    } else if (!ReadImage(fileBytes, image, error)) {
        return Fail(errors, inputName + ": " + error);
    }

    const EncodeSettings settings{commandLine.quality, commandLine.sampling};
    const EncodeOutcome outcome = EncodeImage(image, settings, commandLine.countOnly);
    if (!outcome.error.empty()) {
        const std::string what = commandLine.inputPath.empty() ? "test chart" : inputName;
        return Fail(errors, what + ": " + outcome.error);
    }
    if (commandLine.countOnly) {
        std::fprintf(output, "%" PRIu32 "\n", outcome.length);
    } else if (!WriteOutputFile(outputPath, output, outcome.stream, error)) {
        return Fail(errors, error);
    }
    if (commandLine.stats) {
        PrintStats(errors, image, commandLine, outcome);
    }
    return kExitSuccess;
}
