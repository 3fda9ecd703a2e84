// Where each input's JPEG goes, and the checks that keep a run from overwriting an input or
// writing two images to one file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

// One image to encode. An empty inputPath is the built-in test chart, "-" standard input.
struct EncodeJob {
    std::string inputPath;
    std::string outputPath;  // "-": standard output; empty for --count, which writes nothing
};

// The output for one input without -o: the input's name with its extension replaced by ".jpg",
// beside the input, or inside `outputDirectory` when that is not empty. The built-in chart
// (empty input) gives "quarnel-chart.jpg" and standard input ("-") standard output ("-").
std::string DefaultOutputPath(const std::string& inputPath, const std::string& outputDirectory);

// One job per input in command-line order, or a single one for the built-in chart. Returns
// false with one line in `problems` for each conflict: an output that is an input (standard
// input and output included, when they are regular files), an input given twice, or two inputs
// whose outputs are the same file. Files are compared as file_identity.h describes, so
// "a.bmp" and "./a.ppm" conflict, and so do two outputs that meet through a link pointing
// nowhere yet. Looks at the file system but changes nothing.
bool PlanEncodeJobs(const CommandLine& commandLine, std::vector<EncodeJob>& jobs,
                    std::vector<std::string>& problems, std::FILE* standardInput = nullptr,
                    std::FILE* standardOutput = nullptr);
