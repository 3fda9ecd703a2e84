// Several files encoded at once (-j), and one file's rows shared by the threads: the same
// files, messages and exit status as one thread. Built without AddressSanitizer so that the tsan preset can run it under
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

// Rewinding first lets the whole stream be read whatever position the writer left it at. The byte
// stays an int until it is compared with EOF, so a 0xFF data byte does not end the loop early.
std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// Binary mode keeps JPEG bytes untranslated. A path that cannot be opened gives an empty string,
// so a file missing on both sides of a comparison counts as equal.
std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct BatchRun {
    // Starts at a value that matches neither status the tests expect, 0 or 1.
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Runs the tool inside the test process, with temporary files in place of the standard streams, so
// that each run's output and messages can be compared as strings.
BatchRun RunBatch(const std::vector<std::string>& arguments) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // The views point into `arguments`, which outlives the call that uses them.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    BatchRun run;
    run.exitStatus = RunEncoderTool(views, ToolStreams{in, out, err, false, false});
    // Both streams must be read before they are closed, because closing a tmpfile deletes it.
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
        // Sizes grow from 17 x 9 to 201 x 97, so the files differ in the work they need.
        const int width = 17 + 23 * index;
        const int height = 9 + 11 * index;
        std::string ppm = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
        for (int sample = 0; sample < width * height * 3; ++sample) {
            ppm.push_back(static_cast<char>((sample * (index + 3)) / 7));
        }
        if (index == 4) {
            // The header still promises 109 x 53 pixels, but only about half of the sample bytes
            // follow it. Files before and after this one must still be encoded.
            ppm.resize(ppm.size() / 2);  // a failing file amid the others
        }
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(path, std::ios::binary) << ppm;
        inputs.push_back(path.string());
    }
    // `options` is taken by value, so each call extends its own copy. Both runs get the same
    // inputs in the same order and differ only in job count and output folder.
    const auto withOptions = [&](std::vector<std::string> options, const std::string& folder) {
        options.insert(options.end(), {"-v", "-d", (directory / folder).string()});
        options.insert(options.end(), inputs.begin(), inputs.end());
        return options;
    };
    const BatchRun serial = RunBatch(withOptions({"-j", "1"}, "serial"));
    const BatchRun parallel = RunBatch(withOptions({"--jobs=4"}, "parallel"));
    // The serial run is checked against fixed expectations here and below, so two runs that are
    // wrong in the same way do not pass.
    EXPECT_EQ(serial.exitStatus, 1);
    EXPECT_EQ(parallel.exitStatus, serial.exitStatus);
    EXPECT_EQ(parallel.output, serial.output);
    // The verbose lines carry each machine's timings; the rest must be the same, in file order.
    const auto withoutTimes = [](const std::string& text) {
        std::string kept;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // When the marker text is absent, find gives npos and substr keeps the whole line.
            kept += line.substr(0, line.find("; writing pass")) + "\n";
            // A last line without a newline gives npos, and npos + 1 would wrap to 0 and start the
            // loop over, so that case jumps to the end.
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

// Rows for images of several segments (about a megabyte of rows each): noise in places, so
// that the stream holds 0xFF bytes at seams, flat in others.
std::string Samples(size_t count, int seed) {
    std::string samples(count, '\0');
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // Each 9000 bytes hold 3000 of noise and then 6000 of a ramp that steps once every 97
        // bytes; byte 3000 is 3000 / 97 = 30. Noise uses the top byte of the state because the low
        // bits of such a generator repeat quickly.
        samples[i] = static_cast<char>((i / 3000) % 3 == 0 ? state >> 24 : (i / 97) & 0xFF);
    }
    return samples;
}

// Two-byte samples, most significant first, each at most `maximum`.
std::string TwoByteSamples(size_t count, uint32_t maximum) {
    std::string samples;
    samples.reserve(2 * count);
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // The remainder by maximum + 1 keeps values within 0..maximum. With a maximum of 1000,
        // sample 2500 lies in a ramp block and is 2500 % 1001 = 498, stored as 0x01 0xF2.
        const uint32_t value = (i / 2000) % 2 == 0 ? (state >> 8) % (maximum + 1) : i % (maximum + 1);
        samples.push_back(static_cast<char>(value >> 8));
        samples.push_back(static_cast<char>(value));
    }
    return samples;
}

// A bottom-up 24-bit BMP of the given size.
std::string Bmp(int width, int height, int seed) {
    // BMP rows are padded to a multiple of four bytes: 1201 pixels take 3603 bytes, so the stride
    // is 3604.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(stride * height);
    // 14 bytes of file header and 40 of info header. Fields not set below stay zero, which for the
    // compression field means uncompressed.
    std::string file(54, '\0');
    const auto put32 = [&](size_t at, uint32_t value) {
        // BMP integers are stored least significant byte first.
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<char>(value >> (8 * k));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height is what marks the rows as running from bottom to top.
    put32(22, static_cast<uint32_t>(height));
    // One plane and 24 bits per pixel; both are two-byte fields whose high byte stays zero.
    file[26] = 1;
    file[28] = 24;
    put32(34, pixelBytes);
    return file + Samples(pixelBytes, seed);
}

TEST(EncoderToolThreads, OneFileSharedByTheThreadsGivesTheSameBytes) {
    const fs::path directory = FreshTestDirectory();
    struct Input {
        std::string name;
        std::string bytes;
    };
    // The restart and truncation checks further down reuse wide.ppm, and the latter takes it as
    // inputs[0].
    const std::vector<Input> inputs = {
        {"wide.ppm", "P6 1500 1100 255\n" + Samples(size_t{1500} * 1100 * 3, 1)},
        {"grey.pgm", "P5\n# comment\n2100 1300\n255\n" + Samples(size_t{2100} * 1300, 2)},
        {"odd.ppm", "P6 333 4099 255\n" + Samples(size_t{333} * 4099 * 3, 3)},
        {"bottom-up.bmp", Bmp(1201, 1003, 4)},
        // Two-byte samples are read and scaled, not taken where they lie: segments get copies.
        {"deep.ppm", "P6 700 900 1000\n" + TwoByteSamples(size_t{700} * 900 * 3, 1000)},
    };
    for (const Input& input : inputs) {
        std::ofstream(directory / input.name, std::ios::binary) << input.bytes;
    }
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string path = (directory / input.name).string();
        for (const char* sampling : {"420", "444"}) {
            // The name leaves out the sampling, so the 444 round writes over the 420 result. Each
            // round therefore finishes its comparisons before the next begins.
            const std::string one = (directory / ("one-" + input.name + ".jpg")).string();
            const BatchRun serial = RunBatch({"-j", "1", "-s", sampling, "-f", "-o", one, path});
            // Stops the test on failure, since the comparisons below need this reference file.
            ASSERT_EQ(serial.exitStatus, 0) << serial.errors;
            for (const char* threads : {"2", "3", "8"}) {
                const std::string shared =
                    (directory / (std::string(threads) + "-" + input.name + ".jpg")).string();
                const BatchRun run =
                    RunBatch({"-j", threads, "-s", sampling, "-f", "-o", shared, path});
                EXPECT_EQ(run.exitStatus, 0) << run.errors;
                EXPECT_EQ(run.errors, serial.errors) << threads << " threads";
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
                EXPECT_TRUE(FileText(shared) == FileText(one)) << threads << " threads, " << sampling;
            }
        }
    }

    // With restart markers too, every thread count gives the same bytes, and the markers stand
    // where the intervals end.
    for (const char* restart : {"2", "7B", "300B"}) {
        const std::string path = (directory / "wide.ppm").string();
        const std::string one = (directory / (std::string("restart-1-") + restart + ".jpg")).string();
        const BatchRun serial = RunBatch({"-j", "1", "--restart", restart, "-f", "-o", one, path});
        ASSERT_EQ(serial.exitStatus, 0) << serial.errors;
        const std::string stream = FileText(one);
        size_t markers = 0;
        for (size_t at = 0; at + 1 < stream.size(); ++at) {
            // The mask accepts 0xD0 to 0xD7, the eight restart markers. In JPEG scan data a 0xFF
            // byte is followed by a stuffed 0x00, so coded samples do not match.
            markers += static_cast<uint8_t>(stream[at]) == 0xFF &&
                       (static_cast<uint8_t>(stream[at + 1]) & 0xF8) == 0xD0;
        }
        // 1500 x 1100 in 4:2:0: 94 x 69 MCUs.
        const size_t interval = std::string(restart) == "2" ? 2 * 94 : std::stoul(restart);
        // Markers stand only between intervals, hence the - 1: none follows the last one, even
        // when it is full. For 6486 MCUs this gives 34, 926 and 21 markers.
        EXPECT_EQ(markers, (94u * 69u - 1) / interval) << restart;
        for (const char* threads : {"3", "8"}) {
            const std::string shared =
                (directory / (std::string("restart-") + threads + "-" + restart + ".jpg")).string();
            const BatchRun run =
                RunBatch({"-j", threads, "--restart", restart, "-f", "-o", shared, path});
            EXPECT_EQ(run.exitStatus, 0) << run.errors;
            EXPECT_TRUE(FileText(shared) == stream) << threads << " threads, --restart " << restart;
        }
    }
    // An interval of rows longer than a JPEG's 65535 MCUs is refused, naming the file.
    const BatchRun tooLong = RunBatch({"--restart", "1000", "-o",
                                       (directory / "long.jpg").string(),
                                       (directory / "wide.ppm").string()});
    EXPECT_EQ(tooLong.exitStatus, 1);
    EXPECT_NE(tooLong.errors.find("wide.ppm: --restart 1000 is 94000 MCUs"), std::string::npos)
        << tooLong.errors;
    EXPECT_FALSE(fs::exists(directory / "long.jpg"));

    // A file that ends early fails with the same message and leaves no output.
    std::string cut = inputs[0].bytes;
    // The header still announces 1100 rows, but the data stops after about 733, well past the
    // start of the image.
    cut.resize(cut.size() * 2 / 3);
    std::ofstream(directory / "cut.ppm", std::ios::binary) << cut;
    const std::string cutPath = (directory / "cut.ppm").string();
    const BatchRun serial = RunBatch({"-j", "1", "-o", (directory / "cut-1.jpg").string(), cutPath});
    const BatchRun shared = RunBatch({"-j", "4", "-o", (directory / "cut-4.jpg").string(), cutPath});
    EXPECT_EQ(serial.exitStatus, 1);
    EXPECT_EQ(shared.exitStatus, serial.exitStatus);
    // Only the text from the first colon on is compared. Both runs must have reported an error
    // containing one, as substr throws when find gives npos.
    EXPECT_EQ(shared.errors.substr(shared.errors.find(':')),
              serial.errors.substr(serial.errors.find(':')));
    EXPECT_FALSE(fs::exists(directory / "cut-4.jpg"));
    EXPECT_FALSE(fs::exists(directory / "cut-1.jpg"));
}

}  // namespace
