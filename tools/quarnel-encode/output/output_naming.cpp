/*
 * Pairs each input with an output path and refuses a set of jobs that reads a file twice, writes
 * over an input or writes one file twice. The job list is built first, then the key of each input
 * is recorded, and only then are outputs checked, because an output may hit an input that comes
 * later in the list. Files are compared by key, not by spelling, and an empty key takes part in no
 * comparison.
 */
#include "output/output_naming.h"

#include <cstddef>
#include <filesystem>
#include <map>

#include "file_io.h"
#include "output/file_identity.h"

namespace fs = std::filesystem;

namespace {

// Both separators count on every platform, so that a name typed for Windows splits the same way.
size_t FileNameStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // A path that ends in a separator gives its own length, which stands for an empty file name.
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string WithJpegExtension(const std::string& path) {
    // The last dot may belong to a folder: "a.b/plan" becomes "a.b/plan.jpg", while "scan.tar.gz"
    // becomes "scan.tar.jpg".
    const size_t dot = path.find_last_of('.');
    // A dot that starts the file name (".profile") begins no extension.
    const bool hasExtension = dot != std::string::npos && dot > FileNameStart(path);
    return (hasExtension ? path.substr(0, dot) : path) + ".jpg";
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

// Standard input maps to standard output even when a directory is given. With a directory the
// input's own folders are dropped, so "x/a.png" and "y/a.png" both become "a.jpg" there, a clash
// that PlanEncodeJobs reports.
std::string DefaultOutputPath(const std::string& inputPath, const std::string& outputDirectory) {
    if (inputPath == "-") {
        return "-";
    }
    const std::string name =
        inputPath.empty() ? std::string("quarnel-chart.jpg") : WithJpegExtension(inputPath);
    if (outputDirectory.empty()) {
        return name;
    }
    return PathText(FileSystemPath(outputDirectory) / FileSystemPath(name.substr(FileNameStart(name))));
}

bool PlanEncodeJobs(const CommandLine& commandLine, std::vector<EncodeJob>& jobs,
                    std::vector<std::string>& problems, std::FILE* standardInput,
                    std::FILE* standardOutput) {
    jobs.clear();
    problems.clear();
    // The empty path stands for the test chart. This vector must outlive the loop, since `inputs`
    // may refer to it.
    const std::vector<std::string> chartOnly{std::string()};
    const std::vector<std::string>& inputs =
        commandLine.inputPaths.empty() ? chartOnly : commandLine.inputPaths;
    for (const std::string& input : inputs) {
        std::string output;
        // When only counting, the output stays empty and the output check below skips the job.
        if (!commandLine.countOnly) {
            output = commandLine.outputPath.empty()
                         ? DefaultOutputPath(input, commandLine.outputDirectory)
                         : commandLine.outputPath;
        }
        jobs.push_back({input, output});
    }

    // Key of each input file to the first job that reads it; a job's own input key is empty
    // for the chart, and for standard input unless that is a regular file.
    std::map<std::string, size_t> inputKeys;
    std::vector<std::string> jobInputKeys(jobs.size());
    for (size_t index = 0; index < jobs.size(); ++index) {
        const std::string& input = jobs[index].inputPath;
        if (input.empty()) {
            continue;
        }
        jobInputKeys[index] = input == "-" ? StreamFileKey(standardInput) : InputFileKey(input);
        if (jobInputKeys[index].empty()) {
            continue;
        }
        // emplace keeps the earliest job, so a third copy is also reported against the first.
        const auto [first, inserted] = inputKeys.emplace(jobInputKeys[index], index);
        if (!inserted) {
            problems.push_back(Quoted(input) + " is given twice (also as " +
                               Quoted(jobs[first->second].inputPath) + ")");
        }
    }

    std::map<std::string, size_t> outputKeys;
    for (size_t index = 0; index < jobs.size(); ++index) {
        const EncodeJob& job = jobs[index];
        if (job.outputPath.empty()) {
            continue;
        }
        const std::string key =
            job.outputPath == "-" ? StreamFileKey(standardOutput) : OutputFileKey(job.outputPath);
        if (key.empty()) {
            continue;
        }
        const std::string inputName = job.inputPath.empty()  ? "the test chart"
                                      : job.inputPath == "-" ? "standard input"
                                                             : job.inputPath;
        // The map holds only the first job for a key, so the message below compares keys, not
        // indexes, to tell a job's own input from another's.
        if (const auto overwritten = inputKeys.find(key); overwritten != inputKeys.end()) {
            const std::string& victim = jobs[overwritten->second].inputPath;
            const std::string outputName =
                job.outputPath == "-" ? "standard output" : Quoted(job.outputPath);
            problems.push_back("the output " + outputName + " for " + Quoted(inputName) +
                               (jobInputKeys[index] == key
                                    ? " is the input itself; choose another with -o or -d"
                                    : " would overwrite the input " + Quoted(victim)));
            continue;
        }
        const auto [first, inserted] = outputKeys.emplace(key, index);
        // An input given twice is reported once, above, not again as a clash of its outputs.
        if (!inserted && jobInputKeys[first->second] != jobInputKeys[index]) {
            const EncodeJob& earlier = jobs[first->second];
            // The earlier path is named only when its spelling differs, as the message would
            // otherwise show the same path twice.
            const std::string through =
                earlier.outputPath == job.outputPath
                    ? std::string()
                    : " (reached through " + Quoted(earlier.outputPath) + " too)";
            problems.push_back(Quoted(earlier.inputPath) + " and " + Quoted(inputName) +
                               " would both be written to " + Quoted(job.outputPath) + through +
                               "; rename one or encode them into different folders with -d");
        }
    }
    // Problems are gathered rather than ending at the first, and `jobs` stays filled even when the
    // result is false.
    return problems.empty();
}
