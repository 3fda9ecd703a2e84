// The whole program, from its arguments to its output files and exit status.
#include "encoder_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jpeg_decoder.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitStatus = -1;
    std::vector<uint8_t> output;
    std::string errors;
};

std::vector<uint8_t> Contents(std::FILE* file) {
    std::vector<uint8_t> bytes;
    std::rewind(file);
    for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) {
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    return bytes;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class EncoderTool : public testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("quarnel-encode-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    ToolRun Run(std::vector<std::string> arguments, const std::vector<uint8_t>& input = {}) {
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        if (!input.empty()) {
            std::fwrite(input.data(), 1, input.size(), in);
        }
        std::rewind(in);
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        ToolRun run;
        run.exitStatus = RunEncoderTool(views, in, out, err);
        run.output = Contents(out);
        const std::vector<uint8_t> errors = Contents(err);
        run.errors.assign(errors.begin(), errors.end());
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        return run;
    }

    std::string PathOf(const char* name) const { return (directory_ / name).string(); }

    fs::path directory_;
};

TEST_F(EncoderTool, CountPrintsTheLengthOfTheFileThatIsWritten) {
    const ToolRun counted = Run({"--count", "--chart-size", "67x45", "-q", "70"});
    ASSERT_EQ(counted.exitStatus, 0) << counted.errors;
    EXPECT_TRUE(counted.errors.empty());
    const std::string printed(counted.output.begin(), counted.output.end());

    const std::string jpegPath = PathOf("chart.jpg");
    const ToolRun written = Run({"--chart-size=67x45", "--quality=70", "-o", jpegPath});
    ASSERT_EQ(written.exitStatus, 0) << written.errors;
    EXPECT_TRUE(written.output.empty()) << "nothing on standard output with -o FILE";
    EXPECT_TRUE(written.errors.empty());
    const std::vector<uint8_t> jpeg = FileBytes(jpegPath);
    EXPECT_EQ(printed, std::to_string(jpeg.size()) + "\n");

    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(jpeg, false, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 67);
    EXPECT_EQ(decoded.height, 45);
}

TEST_F(EncoderTool, StandardOutputCarriesExactlyTheStream) {
    const std::string jpegPath = PathOf("chart.jpg");
    ASSERT_EQ(Run({"--chart-size", "40x30", "-s", "444", "-o", jpegPath}).exitStatus, 0);
    const ToolRun piped = Run({"--chart-size", "40x30", "-s", "444", "-o", "-"});
    ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
    EXPECT_EQ(piped.output, FileBytes(jpegPath));
    EXPECT_TRUE(piped.errors.empty());
}

TEST_F(EncoderTool, InputFileGoesToTheDefaultOutputName) {
    const std::string header = "P5 19 7 255\n";
    std::vector<uint8_t> pgm(header.begin(), header.end());
    pgm.resize(header.size() + 19 * 7, 0x80);
    const std::string inputPath = PathOf("grey.pgm");
    std::ofstream(inputPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(pgm.data()), std::streamsize(pgm.size()));

    const ToolRun run = Run({inputPath, "--stats"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::vector<uint8_t> jpeg = FileBytes(PathOf("grey.jpg"));
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(jpeg, true, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 19);
    EXPECT_EQ(decoded.height, 7);
    EXPECT_NE(run.errors.find("19x7 8-bit grey q85: " + std::to_string(jpeg.size()) + " bytes"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("MP/s"), std::string::npos) << run.errors;
}

TEST_F(EncoderTool, StandardInputToStandardOutput) {
    const std::string header = "P6 3 2 255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.resize(header.size() + 18, 0x40);
    const ToolRun run = Run({"-"}, ppm);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(run.output, false, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
}

TEST_F(EncoderTool, FailuresExitNonZeroWithAMessageAndWriteNothing) {
    const std::string badBmpPath = PathOf("colour.bmp");
    {
        BmpLayout layout;
        layout.width = 2;
        layout.height = 2;
        layout.bitCount = 8;
        layout.palette = {{0, 0, 255, 0}, {255, 255, 255, 0}};
        layout.coloursUsed = 2;
        layout.pixels.assign(8, 0);
        const std::vector<uint8_t> bmp = BuildBmp(layout);
        std::ofstream(badBmpPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    const std::string jpegPath = PathOf("never.jpg");
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string expectedWords;
    };
    const Case cases[] = {
        {{badBmpPath, "-o", jpegPath}, 1, "colour.bmp: 8-bit BMP has a colour palette"},
        {{PathOf("missing.bmp"), "-o", jpegPath}, 1, "cannot open"},
        {{"-q", "0", "-o", jpegPath}, 2, "quality must be"},
        {{"--chart-size", "8x8", "-o", PathOf("no-such-dir/x.jpg")}, 1, "cannot create"},
        {{badBmpPath.substr(0, badBmpPath.size() - 4) + ".jpg"}, 1, "is the input itself"},
        {{"--chart-size", "65535x65535", "-o", jpegPath}, 1, "exceeds the encoder's 4 GiB limit"},
    };
    for (const Case& testCase : cases) {
        const ToolRun run = Run(testCase.arguments);
        EXPECT_EQ(run.exitStatus, testCase.exitStatus) << testCase.expectedWords;
        EXPECT_NE(run.errors.find(testCase.expectedWords), std::string::npos) << run.errors;
        EXPECT_TRUE(run.output.empty());
        EXPECT_FALSE(fs::exists(jpegPath));
    }
}

TEST_F(EncoderTool, HelpDescribesEveryOption) {
    const ToolRun run = Run({"--help"});
    ASSERT_EQ(run.exitStatus, 0);
    const std::string help(run.output.begin(), run.output.end());
    for (const char* option : {"--output", "--quality", "--sampling", "--count", "--stats",
                               "--chart-size", "--help", "top-down", "grey palette"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
