#include "encoder_tool.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command_line.h"
#include "encode_report.h"
#include "file_io.h"
#include "input/image_reader.h"
#include "input/input_file.h"
#include "jfif_density.h"
#include "jpeg_encoding.h"
#include "segmented_encoding.h"
#include "output/checked_write.h"
#include "output/output_file.h"
#include "output/output_naming.h"
#include "progress_line.h"
#include "quarnel.h"
#include "terminal_text.h"
#include "test_chart.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What one job produced: on failure only `error`, which names the file.
struct JobResult {
    bool ok = false;
    std::string error;
    uint64_t length = 0;
    std::vector<std::string> notices;  // each names the file; printed even when the job succeeds
    bool kept = false;  // true if --no-clobber left an existing output alone: nothing was encoded
    std::string report;                // the --verbose line
};

// The reason given when another process shortened an input while it was read.
constexpr const char* kShrank = "the file got shorter while it was read; it is not encoded";

std::string DisplayName(const EncodeJob& job) {
    if (job.inputPath.empty()) {
        return "built-in test chart";
    }
    return job.inputPath == "-" ? std::string("standard input") : job.inputPath;
}

// Opens the job's image: reads the headers of its file, or prepares the chart. The rows come
// later, from the returned reader, as the encoder asks for them; `file` must outlive it.
std::unique_ptr<ImageBands> OpenJobImage(const EncodeJob& job, const CommandLine& commandLine,
                                         std::FILE* input, InputFile& file,
                                         ImageDescription& image, std::string& error) {
    if (job.inputPath.empty()) {
        if (!CheckImageSize(commandLine.chartWidth, commandLine.chartHeight, error)) {
            error = DisplayName(job) + ": " + error;
            return nullptr;
        }
        return OpenTestChart(commandLine.chartWidth, commandLine.chartHeight, image);
    }
    if (!file.Open(job.inputPath, input, error)) {
        return nullptr;  // the message names the file already
    }
    std::unique_ptr<ImageBands> bands = OpenImage(file, image, error);
    if (!bands) {
        error = DisplayName(job) + ": " + (file.ShrankWhileRead() ? kShrank : error);
    }
    return bands;
}

ExistingOutput ExistingOutputRule(const CommandLine& commandLine) {
    if (commandLine.force) {
        return ExistingOutput::kReplace;
    }
    return commandLine.noClobber ? ExistingOutput::kKeep : ExistingOutput::kReplaceIfWritable;
}

// `rowThreads` above 1: that many threads share the image's rows (segments), for a writing run.
JobResult RunJob(const EncodeJob& job, const CommandLine& commandLine, const ToolStreams& streams,
                 BandEncoder& encoder, unsigned rowThreads) {
    JobResult result;
    const std::string name = DisplayName(job);
    // Checked before the work, so that a kept file costs no encode; the write checks again.
    if (commandLine.noClobber && !commandLine.countOnly && OutputFileExists(job.outputPath)) {
        result.ok = true;
        result.kept = true;
        result.notices.push_back(name + ": '" + job.outputPath +
                                 "' exists and is not replaced (--no-clobber)");
        return result;
    }
    InputFile file;
    ImageDescription image;
    std::string error;
    const std::unique_ptr<ImageBands> bands =
        OpenJobImage(job, commandLine, streams.input, file, image, error);
    if (!bands) {
        result.error = error;
        return result;
    }
    const std::string sizeNotice = DecoderLimitNotice(image);
    if (!sizeNotice.empty()) {
        result.notices.push_back(name + ": " + sizeNotice);
    }

    if (!commandLine.countOnly) {
        if (const std::string backup = InterruptedRewriteNotice(job.outputPath); !backup.empty()) {
            result.notices.push_back(name + ": " + backup);
        }
    }
    const EncodeSettings settings{commandLine.quality, commandLine.sampling,
                                  commandLine.restartRows, commandLine.restartMcus};
    const uint16_t densityX = commandLine.densityX != 0 ? commandLine.densityX : image.densityX;
    const uint16_t densityY = commandLine.densityX != 0 ? commandLine.densityY : image.densityY;
    EncodeOutcome outcome;
    // Encodes the image, handing the stream on to `write`; the first piece takes the resolution.
    const auto encode = [&](const StreamWriter& write, std::string& encodeError) {
        bool first = true;
        const PieceWriter piece = [&](std::span<uint8_t> bytes, std::string& pieceError) {
            if (first && densityX != 0 && !SetJfifDensity(bytes, densityX, densityY)) {
                pieceError = "the encoder's stream has no JFIF header to take the resolution";
                return false;
            }
            first = false;
            return write(bytes, pieceError);
        };
        outcome = rowThreads > 1 && !commandLine.countOnly
                      ? EncodeInSegments(image, *bands, settings, rowThreads, encoder, piece)
                      : encoder.Encode(image, *bands, settings, commandLine.countOnly, piece);
        // Rows read from a mapping that shrank were zeros: whatever was made of them is void.
        if (file.ShrankWhileRead()) {
            encodeError = kShrank;
            return false;
        }
        encodeError = outcome.error;
        return outcome.error.empty();
    };
    const bool done = commandLine.countOnly
                          ? encode([](std::span<const uint8_t>, std::string&) { return true; },
                                   error)
                          : WriteOutputFile(job.outputPath, streams.output, encode, error,
                                            ExistingOutputRule(commandLine));
    if (!done) {
        result.error = name + ": " + error;
        return result;
    }
    const std::string trailing = bands->TrailingNotice();
    if (!trailing.empty()) {
        result.notices.push_back(name + ": " + trailing);
    }
    result.ok = true;
    result.length = outcome.length;
    if (commandLine.verbose) {
        result.report = DescribeEncode(name, image, settings, outcome);
    }
    return result;
}

// RunJob, with a failure to get memory reported as the job's own failure: one huge file must
// not end a batch. `encoder` is the calling thread's, made by its first job.
JobResult RunJobSafely(const EncodeJob& job, const CommandLine& commandLine,
                       const ToolStreams& streams, std::unique_ptr<BandEncoder>& encoder,
                       unsigned rowThreads = 1) {
    try {
        if (!encoder) {
            encoder = std::make_unique<BandEncoder>();
        }
        return RunJob(job, commandLine, streams, *encoder, rowThreads);
    } catch (const std::bad_alloc&) {
        JobResult result;
        result.error = DisplayName(job) + ": not enough memory to encode it";
        return result;
    }
}

// The threads the run may use: -j, or one per processor.
size_t TotalThreads(const CommandLine& commandLine) {
    if (commandLine.parallelJobs != 0) {
        return commandLine.parallelJobs;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs every job on the calling thread, one after the other.
// Each job's rows are shared by `rowThreads` threads.
template <typename Starting, typename Report>
void RunJobsInTurn(const std::vector<EncodeJob>& jobs, const CommandLine& commandLine,
                   const ToolStreams& streams, Starting starting, Report report,
                   unsigned rowThreads = 1) {
    std::unique_ptr<BandEncoder> encoder;
    for (size_t index = 0; index < jobs.size(); ++index) {
        starting(index);
        report(index, RunJobSafely(jobs[index], commandLine, streams, encoder, rowThreads));
    }
}

// Starts up to `count` threads running `work` and stops at the first the system refuses (a
// process or memory limit): the jobs are shared by however many did start.
template <typename Work>
void StartWorkers(size_t count, Work& work, std::vector<std::thread>& threads) {
    threads.reserve(count);
    for (size_t worker = 0; worker < count; ++worker) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            return;
        }
    }
}

// Runs the jobs on up to `workers` threads and hands each result to `report` on the calling
// thread, in the order of the jobs, as soon as it and all before it are done. `starting` is
// called, also in order, before the tool waits for a job. If no thread can be started, the
// calling thread runs the jobs itself.
// With fewer jobs than threads, each job's rows are shared by its share of the threads.
template <typename Starting, typename Report>
void RunAllJobs(const std::vector<EncodeJob>& jobs, const CommandLine& commandLine,
                const ToolStreams& streams, size_t workers, Starting starting, Report report) {
    const size_t totalThreads = TotalThreads(commandLine);
    const unsigned rowThreads = static_cast<unsigned>(
        jobs.size() < totalThreads ? totalThreads / std::max<size_t>(1, jobs.size()) : 1);
    if (workers <= 1) {
        RunJobsInTurn(jobs, commandLine, streams, starting, report, rowThreads);
        return;
    }
    std::vector<JobResult> results(jobs.size());
    std::vector<bool> done(jobs.size(), false);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    // Each worker has an encoder of its own, made for its first job and kept for the rest.
    const auto work = [&] {
        std::unique_ptr<BandEncoder> encoder;
        for (size_t index = next++; index < jobs.size(); index = next++) {
            JobResult result = RunJobSafely(jobs[index], commandLine, streams, encoder, rowThreads);
            const std::lock_guard<std::mutex> lock(mutex);
            results[index] = std::move(result);
            done[index] = true;
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    StartWorkers(workers, work, threads);
    if (threads.empty()) {
        RunJobsInTurn(jobs, commandLine, streams, starting, report);
        return;
    }
    for (size_t index = 0; index < jobs.size(); ++index) {
        starting(index);
        JobResult result;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return done[index]; });
            result = std::move(results[index]);
        }
        report(index, std::move(result));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

size_t WorkerCount(const CommandLine& commandLine, size_t jobCount) {
    return std::min(TotalThreads(commandLine), jobCount);
}

// Prints --help or --version text. A failure to write it is the run's failure.
int PrintToStandardOutput(const std::string& text, const ToolStreams& streams) {
    std::string error;
    if (!WriteAndFlush(streams.output, text, "standard output", error)) {
        PrintMessage(streams.errors, error);
        return kExitFailure;
    }
    return kExitSuccess;
}

// True when one named file is encoded beside its input while standard output goes to a file or
// a pipe: `quarnel-encode photo.ppm > out.jpg` leaves out.jpg empty, so the tool says where the
// JPEG went.
bool TellsWhereTheJpegWent(const CommandLine& commandLine, const ToolStreams& streams) {
    return commandLine.inputPaths.size() == 1 && commandLine.inputPaths[0] != "-" &&
           commandLine.outputPath.empty() && commandLine.outputDirectory.empty() &&
           !commandLine.countOnly && !streams.outputIsTerminal;
}

}  // namespace

int RunEncoderTool(std::span<const std::string_view> arguments, const ToolStreams& streams,
                   const InputExpander& expandInput) {
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error, expandInput)) {
        PrintMessage(streams.errors, error);
        std::fputs("Try 'quarnel-encode --help'.\n", streams.errors);
        return kExitUsage;
    }
    if (commandLine.help) {
        return PrintToStandardOutput(UsageText(), streams);
    }
    if (commandLine.version) {
        // The library's CPU level tells apart reports from different processors.
        return PrintToStandardOutput("quarnel-encode " QUARNEL_VERSION_STRING "\nCPU level: " +
                                         std::string(Quarnel_CpuLevel()) + "\n",
                                     streams);
    }
    // Without FILE a pipe is read, as image tools do; a terminal would only wait for bytes that
    // nobody types, so there the tool says how it is used. The chart is encoded only on request.
    if (commandLine.inputPaths.empty() && !commandLine.chart) {
        if (streams.inputIsTerminal) {
            std::fputs(ShortUsageText().c_str(), streams.errors);
            return kExitUsage;
        }
        commandLine.inputPaths.push_back("-");
    }

    // Every conflict is found before the first file is touched, so a refused run writes nothing.
    std::vector<EncodeJob> jobs;
    std::vector<std::string> problems;
    if (!PlanEncodeJobs(commandLine, jobs, problems, streams.input, streams.output)) {
        for (const std::string& problem : problems) {
            PrintMessage(streams.errors, problem);
        }
        std::fputs("quarnel-encode: nothing was encoded\n", streams.errors);
        return kExitFailure;
    }
    if (!commandLine.outputDirectory.empty() &&
        !EnsureDirectory(commandLine.outputDirectory, error)) {
        PrintMessage(streams.errors, error);
        return kExitFailure;
    }

    const bool batch = jobs.size() > 1;
    ProgressLine progress(streams.errors, streams.errorsIsTerminal && batch, jobs.size());
    size_t failures = 0;
    bool outputFailed = false;  // a --count line could not be written; said once
    size_t kept = 0;            // existing outputs --no-clobber left alone
    const auto starting = [&](size_t index) {
        progress.Show(index + 1, EscapeControlCharacters(DisplayName(jobs[index])));
    };
    const auto report = [&](size_t index, const JobResult& result) {
        for (const std::string& notice : result.notices) {
            progress.Clear();
            PrintMessage(streams.errors, notice);
        }
        if (!result.ok) {
            progress.Clear();
            PrintMessage(streams.errors, result.error);
            ++failures;
            return;
        }
        if (commandLine.countOnly && !outputFailed) {
            // Standard output may share the terminal with the progress line.
            progress.Clear();
            std::string line = std::to_string(result.length);
            if (batch) {
                line += " " + jobs[index].inputPath;
            }
            std::string writeError;
            if (!WriteAndFlush(streams.output, line + "\n", "standard output", writeError)) {
                PrintMessage(streams.errors, writeError);
                outputFailed = true;
            }
        }
        if (result.kept) {
            ++kept;
            return;
        }
        if (commandLine.verbose) {
            progress.Clear();
            std::fprintf(streams.errors, "%s\n", EscapeControlCharacters(result.report).c_str());
        }
    };
    RunAllJobs(jobs, commandLine, streams, WorkerCount(commandLine, jobs.size()), starting, report);
    progress.Finish();
    if (failures > 0 && batch) {
        std::fprintf(streams.errors, "quarnel-encode: %s of %s files failed\n",
                     std::to_string(failures).c_str(), std::to_string(jobs.size()).c_str());
    }
    if (failures == 0 && kept == 0 && TellsWhereTheJpegWent(commandLine, streams)) {
        PrintMessage(streams.errors, "wrote '" + jobs[0].outputPath +
                                         "' (standard output is not used for a named file; use "
                                         "-c to write the JPEG there)");
    }
    // A message that could not be written (standard error closed or full) fails the run as well:
    // whoever runs the tool would otherwise miss it and still see success.
    const bool messageLost = std::ferror(streams.errors) != 0;
    return failures == 0 && !outputFailed && !messageLost ? kExitSuccess : kExitFailure;
}
