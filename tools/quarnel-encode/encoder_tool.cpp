#include "encoder_tool.h"

#include <cinttypes>
#include <string>
#include <vector>

#include "command_line.h"
#include "encode_report.h"
#include "file_io.h"
#include "image_reader.h"
#include "jpeg_encoding.h"
#include "output_naming.h"
#include "progress_line.h"
#include "test_chart.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What one job produced: on failure only `error`, which names the file.
struct JobResult {
    bool ok = false;
    std::string error;
    uint32_t length = 0;
    std::string report;  // the --verbose line
};

std::string DisplayName(const EncodeJob& job) {
    if (job.inputPath.empty()) {
        return "built-in test chart";
    }
    return job.inputPath == "-" ? std::string("standard input") : job.inputPath;
}

JobResult RunJob(const EncodeJob& job, const CommandLine& commandLine, std::FILE* input,
                 std::FILE* output) {
    JobResult result;
    const std::string name = DisplayName(job);
    // `fileBytes` outlives `image`: a bottom-up BMP is encoded straight from the file's bytes.
    std::vector<uint8_t> fileBytes;
    RasterImage image;
    std::string error;
    if (job.inputPath.empty()) {
        if (!CheckRasterGeometry(commandLine.chartWidth, commandLine.chartHeight, 24, error)) {
            result.error = name + ": " + error;
            return result;
        }
        image = GenerateTestChart(commandLine.chartWidth, commandLine.chartHeight);
    } else if (!ReadInputFile(job.inputPath, input, fileBytes, error)) {
        result.error = error;  // names the file already
        return result;
    } else if (!ReadImage(fileBytes, image, error)) {
        result.error = name + ": " + error;
        return result;
    }

    const EncodeSettings settings{commandLine.quality, commandLine.sampling};
    const EncodeOutcome outcome = EncodeImage(image, settings, commandLine.countOnly);
    if (!outcome.error.empty()) {
        result.error = name + ": " + outcome.error;
        return result;
    }
    if (!commandLine.countOnly && !WriteOutputFile(job.outputPath, output, outcome.stream, error)) {
        result.error = name + ": " + error;
        return result;
    }
    result.ok = true;
    result.length = outcome.length;
    if (commandLine.verbose) {
        result.report = DescribeEncode(name, image, settings, outcome, commandLine.countOnly);
    }
    return result;
}

}  // namespace

int RunEncoderTool(std::span<const std::string_view> arguments, std::FILE* input, std::FILE* output,
                   std::FILE* errors, bool errorsIsTerminal) {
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

    // Every conflict is found before the first file is touched, so a refused run writes nothing.
    std::vector<EncodeJob> jobs;
    std::vector<std::string> problems;
    if (!PlanEncodeJobs(commandLine, jobs, problems)) {
        for (const std::string& problem : problems) {
            std::fprintf(errors, "quarnel-encode: %s\n", problem.c_str());
        }
        std::fputs("quarnel-encode: nothing was encoded\n", errors);
        return kExitFailure;
    }
    if (!commandLine.outputDirectory.empty() &&
        !EnsureDirectory(commandLine.outputDirectory, error)) {
        std::fprintf(errors, "quarnel-encode: %s\n", error.c_str());
        return kExitFailure;
    }

    const bool batch = jobs.size() > 1;
    ProgressLine progress(errors, errorsIsTerminal && batch, jobs.size());
    size_t failures = 0;
    for (size_t index = 0; index < jobs.size(); ++index) {
        progress.Show(index + 1, DisplayName(jobs[index]));
        const JobResult result = RunJob(jobs[index], commandLine, input, output);
        if (!result.ok) {
            progress.Clear();
            std::fprintf(errors, "quarnel-encode: %s\n", result.error.c_str());
            ++failures;
            continue;
        }
        if (commandLine.countOnly) {
            // Standard output may share the terminal with the progress line.
            progress.Clear();
            if (batch) {
                std::fprintf(output, "%" PRIu32 " %s\n", result.length,
                             jobs[index].inputPath.c_str());
            } else {
                std::fprintf(output, "%" PRIu32 "\n", result.length);
            }
            std::fflush(output);
        }
        if (commandLine.verbose) {
            progress.Clear();
            std::fprintf(errors, "%s\n", result.report.c_str());
        }
    }
    progress.Finish();
    if (failures > 0 && batch) {
        std::fprintf(errors, "quarnel-encode: %s of %s files failed\n",
                     std::to_string(failures).c_str(), std::to_string(jobs.size()).c_str());
    }
    return failures == 0 ? kExitSuccess : kExitFailure;
}
