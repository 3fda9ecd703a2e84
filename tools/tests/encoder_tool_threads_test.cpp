// Several files encoded at once (-j): the same files, messages and exit status as one at a
// time. Built without AddressSanitizer so that the tsan preset can run it under
// ThreadSanitizer, which sees any data race between the workers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder_tool.h"
#include "test_directory.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct BatchRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

BatchRun RunBatch(const std::vector<std::string>& arguments) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    BatchRun run;
    run.exitStatus = RunEncoderTool(views, ToolStreams{in, out, err, false, false});
    run.output = Contents(out);
    run.errors = Contents(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return run;
}

TEST(EncoderToolThreads, ParallelBatchMatchesTheSerialOne) {
    const fs::path directory = FreshTestDirectory();
    std::vector<std::string> inputs;
    for (int index = 0; index < 9; ++index) {
        const fs::path path = directory / ("image" + std::to_string(index) + ".ppm");
        const int width = 17 + 23 * index;
        const int height = 9 + 11 * index;
        std::string ppm = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
        for (int sample = 0; sample < width * height * 3; ++sample) {
            ppm.push_back(static_cast<char>((sample * (index + 3)) / 7));
        }
        if (index == 4) {
            ppm.resize(ppm.size() / 2);  // a failing file amid the others
        }
        std::ofstream(path, std::ios::binary) << ppm;
        inputs.push_back(path.string());
    }
    const auto withOptions = [&](std::vector<std::string> options, const std::string& folder) {
        options.insert(options.end(), {"-v", "-d", (directory / folder).string()});
        options.insert(options.end(), inputs.begin(), inputs.end());
        return options;
    };
    const BatchRun serial = RunBatch(withOptions({"-j", "1"}, "serial"));
    const BatchRun parallel = RunBatch(withOptions({"--jobs=4"}, "parallel"));
    EXPECT_EQ(serial.exitStatus, 1);
    EXPECT_EQ(parallel.exitStatus, serial.exitStatus);
    EXPECT_EQ(parallel.output, serial.output);
    // The verbose lines carry each machine's timings; the rest must be the same, in file order.
    const auto withoutTimes = [](const std::string& text) {
        std::string kept;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            kept += line.substr(0, line.find("; writing pass")) + "\n";
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return kept;
    };
    EXPECT_EQ(withoutTimes(parallel.errors), withoutTimes(serial.errors));
    EXPECT_NE(serial.errors.find("image4.ppm: PNM sample data is truncated"), std::string::npos)
        << serial.errors;
    EXPECT_NE(serial.errors.find("1 of 9 files failed"), std::string::npos) << serial.errors;
    for (int index = 0; index < 9; ++index) {
        const std::string name = "image" + std::to_string(index) + ".jpg";
        EXPECT_EQ(FileText(directory / "parallel" / name), FileText(directory / "serial" / name))
            << name;
        EXPECT_EQ(fs::exists(directory / "serial" / name), index != 4) << name;
    }
}

}  // namespace
