// The whole program, from its arguments to its output files and exit status.
#include "encoder_tool.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "jpeg_decoder.h"
#include "quarnel.h"
#include "test_directory.h"
#include "test_images.h"
#include "tool_process.h"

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
    void SetUp() override { directory_ = FreshTestDirectory(); }
    void TearDown() override {
        if (!HasFailure()) {
            fs::remove_all(directory_);
        }
    }

    // `errorsIsTerminal` stands for standard error being shown on a terminal, `inputIsTerminal`
    // for standard input (otherwise a file holding `input`), `outputIsTerminal` for standard
    // output.
    ToolRun Run(std::vector<std::string> arguments, const std::vector<uint8_t>& input = {},
                bool errorsIsTerminal = false, bool inputIsTerminal = false,
                bool outputIsTerminal = false) {
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        if (!input.empty()) {
            std::fwrite(input.data(), 1, input.size(), in);
        }
        std::rewind(in);
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        ToolRun run;
        run.exitStatus = RunEncoderTool(
            views, ToolStreams{in, out, err, inputIsTerminal, errorsIsTerminal, outputIsTerminal});
        run.output = Contents(out);
        const std::vector<uint8_t> errors = Contents(err);
        run.errors.assign(errors.begin(), errors.end());
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        return run;
    }

    std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }

    // Writes a PGM of `width` x `height` mid-grey pixels and returns its path.
    std::string WritePgm(const std::string& name, int width, int height) const {
        const std::string header =
            "P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
        std::string pgm = header + std::string(size_t(width) * size_t(height), '\x80');
        std::ofstream(PathOf(name), std::ios::binary) << pgm;
        return PathOf(name);
    }

    // Writes a BMP that the tool refuses (run-length compressed) and returns its path.
    std::string WriteRefusedBmp(const std::string& name) const {
        BmpLayout layout;
        layout.width = 2;
        layout.height = 2;
        layout.bitCount = 8;
        layout.compression = 1;  // BI_RLE8
        layout.palette = {{0, 0, 255, 0}, {255, 255, 255, 0}};
        layout.coloursUsed = 2;
        layout.pixels.assign(8, 0);
        const std::vector<uint8_t> bmp = BuildBmp(layout);
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        return PathOf(name);
    }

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

    const ToolRun run = Run({inputPath, "--stats"}, {}, true);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::vector<uint8_t> jpeg = FileBytes(PathOf("grey.jpg"));
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(jpeg, true, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 19);
    EXPECT_EQ(decoded.height, 7);
    EXPECT_NE(run.errors.find(": 19x7 8-bit grey q85, " + std::to_string(jpeg.size()) + " bytes;"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find('\r'), std::string::npos) << "no progress line for one file";
}

TEST_F(EncoderTool, FailuresExitNonZeroWithAMessageAndWriteNothing) {
    const std::string badBmpPath = WriteRefusedBmp("rle8.bmp");
    const std::string jpegPath = PathOf("never.jpg");
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string expectedWords;
    };
    const Case cases[] = {
        {{badBmpPath, "-o", jpegPath}, 1, "rle8.bmp: BMP compressed with RLE8"},
        {{PathOf("missing.bmp"), "-o", jpegPath}, 1, "cannot open"},
        {{"-q", "0", "-o", jpegPath}, 2, "quality must be"},
        {{"--chart-size", "8x8", "-o", PathOf("no-such-dir/x.jpg")}, 1, "cannot write"},
        {{badBmpPath.substr(0, badBmpPath.size() - 4) + ".jpg"}, 1, "is the input itself"},
        {{badBmpPath, PathOf("other.bmp"), "-o", jpegPath}, 2, "-o names one output file"},
        {{"-d", PathOf("a-file.txt"), badBmpPath}, 1, "not a folder"},
    };
    for (const Case& testCase : cases) {
        std::ofstream(PathOf("a-file.txt")) << "in the way of -d";
        const ToolRun run = Run(testCase.arguments);
        EXPECT_EQ(run.exitStatus, testCase.exitStatus) << testCase.expectedWords;
        EXPECT_NE(run.errors.find(testCase.expectedWords), std::string::npos) << run.errors;
        EXPECT_TRUE(run.output.empty());
        EXPECT_FALSE(fs::exists(jpegPath));
    }
}

// cjpeg's words as its users type them: refused with exit status 2 before
// anything is created, even where read as short options they would name an
// output file ("-optimize": -o ptimize) or a folder to create ("-debug": -d
// ebug). Relative names land in the current folder, so the run is made there.
TEST_F(EncoderTool, CjpegWordsCreateNothingAndExitWithStatus2) {
    const std::string input = WritePgm("in.pgm", 8, 8);
    const fs::path previous = fs::current_path();
    fs::current_path(directory_);
    const std::vector<std::vector<std::string>> cases = {
        {"-optimize", "in.pgm"}, {"-opt", "in.pgm"},     {"-debug", "in.pgm"},
        {"-dct", "int", "in.pgm"}, {"-outfile", "o.jpg", "in.pgm"},
        {"-quality", "90", "in.pgm"}, {"-grayscale", "in.pgm"}, {"-progressive", "in.pgm"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitStatus, 2) << arguments.front();
        EXPECT_NE(run.errors.find("is cjpeg's"), std::string::npos) << run.errors;
        EXPECT_TRUE(run.output.empty());
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"in.pgm"}) << arguments.front();
    }
    fs::current_path(previous);
    (void)input;
}

// A JPEG has no alpha channel: a 32-bit BMP whose fourth bytes hold one (neither all 0, the
// unused byte, nor all 255, opaque) is encoded from its colour channels with one notice, from
// a bottom-up file (read in place) and a top-down one (read in bands) alike.
TEST_F(EncoderTool, AlphaChannelThatIsNotKeptIsSaidOncePerFile) {
    struct Case {
        const char* name;
        int32_t height;
        uint8_t (*alpha)(size_t pixel);
        bool notice;
    };
    const Case cases[] = {
        {"mask.bmp", 40, [](size_t pixel) { return uint8_t(pixel * 7); }, true},
        {"top-down-mask.bmp", -40, [](size_t pixel) { return uint8_t(pixel % 3 == 0 ? 0 : 255); },
         true},
        {"unused.bmp", 40, [](size_t) { return uint8_t(0); }, false},
        {"opaque.bmp", -40, [](size_t) { return uint8_t(255); }, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BmpLayout layout;
        layout.width = 24;
        layout.height = testCase.height;
        layout.bitCount = 32;
        layout.pixels.assign(24 * 40 * 4, 0x60);
        for (size_t pixel = 0; pixel < 24 * 40; ++pixel) {
            layout.pixels[pixel * 4 + 3] = testCase.alpha(pixel);
        }
        const std::vector<uint8_t> bmp = BuildBmp(layout);
        std::ofstream(PathOf(testCase.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        const ToolRun run = Run({PathOf(testCase.name), "-o", PathOf("out.jpg")});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        const std::string notice = PathOf(testCase.name) + ": the alpha channel is not kept";
        const size_t at = run.errors.find(notice);
        EXPECT_EQ(at != std::string::npos, testCase.notice) << run.errors;
        if (at != std::string::npos) {
            EXPECT_EQ(run.errors.find(notice, at + 1), std::string::npos) << "said twice";
        }
    }
}

// A file name holding an escape sequence reaches standard error written out, so that naming
// the file cannot retitle or recolour the user's terminal.
TEST_F(EncoderTool, FileNamesWithControlCharactersAreShownEscaped) {
    const std::string name = "\x1b]0;owned\x07\x1b[2J.bmp";
    const std::string path = WriteRefusedBmp(name);
    const ToolRun run = Run({path, "-o", PathOf("out.jpg")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors.find('\x1b'), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\x07'), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("\\x1b]0;owned\\x07\\x1b[2J.bmp"), std::string::npos)
        << run.errors;
}

// Rows are encoded as they are read, so no input is refused for its size within JPEG's 65535
// pixels a side: a PPM that claims the largest image (12 GiB of samples) fails only for the
// samples it lacks, and no message speaks of a 4 GiB limit any more.
TEST_F(EncoderTool, LargestImagesAreNotRefusedForTheirSize) {
    const std::string header = "P6 65535 65535 255\n";
    std::ofstream(PathOf("huge.ppm"), std::ios::binary) << header << std::string(4096, '\x40');
    const std::vector<uint8_t> piped(header.begin(), header.end());
    for (const bool fromPipe : {false, true}) {
        SCOPED_TRACE(fromPipe ? "standard input" : "file");
        const ToolRun run = fromPipe ? Run({"-o", PathOf("huge.jpg")}, piped)
                                     : Run({PathOf("huge.ppm"), "-o", PathOf("huge.jpg")});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find("needs 12884508675 bytes"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("4 GiB"), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(PathOf("huge.jpg")));
    }
}

// Decodes the JPEG at `path` with libjpeg-turbo and checks its size.
void ExpectGreyJpeg(const std::string& path, int width, int height) {
    SCOPED_TRACE(path);
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(FileBytes(path), true, decoded, error)) << error;
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
}

TEST_F(EncoderTool, BatchGoesOnPastFailingFilesAndNamesThem) {
    const std::vector<std::string> inputs = {WritePgm("first.pgm", 9, 5),
                                             WriteRefusedBmp("bad.bmp"), PathOf("missing.ppm"),
                                             WritePgm("last.pgm", 17, 3)};
    const ToolRun run = Run(inputs);
    EXPECT_EQ(run.exitStatus, 1);
    ExpectGreyJpeg(PathOf("first.jpg"), 9, 5);
    ExpectGreyJpeg(PathOf("last.jpg"), 17, 3);
    EXPECT_FALSE(fs::exists(PathOf("bad.jpg")));
    EXPECT_FALSE(fs::exists(PathOf("missing.jpg")));
    for (const std::string& words :
         {inputs[1] + ": BMP compressed with RLE8", "cannot open '" + inputs[2] + "'",
          std::string("2 of 4 files failed")}) {
        EXPECT_NE(run.errors.find(words), std::string::npos) << words << "\n" << run.errors;
    }
    EXPECT_EQ(run.errors.find("first.pgm"), std::string::npos) << run.errors;
}

TEST_F(EncoderTool, OutputFolderIsCreatedAndCountMatchesTheFilesWritten) {
    const std::vector<std::string> inputs = {WritePgm("a.pgm", 8, 8), WritePgm("b.pgm", 33, 2)};
    const std::string folder = PathOf("out/deeper");
    const ToolRun written = Run({"-d", folder, inputs[0], inputs[1]});
    ASSERT_EQ(written.exitStatus, 0) << written.errors;
    EXPECT_TRUE(written.errors.empty()) << written.errors;
    ExpectGreyJpeg(folder + "/a.jpg", 8, 8);
    ExpectGreyJpeg(folder + "/b.jpg", 33, 2);
    EXPECT_FALSE(fs::exists(PathOf("a.jpg"))) << "nothing beside the inputs with -d";

    const ToolRun counted = Run({"--count", inputs[0], inputs[1]});
    ASSERT_EQ(counted.exitStatus, 0) << counted.errors;
    EXPECT_EQ(std::string(counted.output.begin(), counted.output.end()),
              std::to_string(fs::file_size(folder + "/a.jpg")) + " " + inputs[0] + "\n" +
                  std::to_string(fs::file_size(folder + "/b.jpg")) + " " + inputs[1] + "\n");
}

// A conflict anywhere in the list stops the run before the first file is encoded, even one
// whose own output is fine.
TEST_F(EncoderTool, ConflictingOutputsStopTheRunBeforeAnyWrite) {
    const std::string good = WritePgm("good.pgm", 4, 4);
    const std::string pgm = WritePgm("photo.pgm", 4, 4);
    const std::string ppm = PathOf("photo.ppm");
    std::ofstream(ppm, std::ios::binary) << "P6 1 1 255\n" << std::string(3, '\x10');
    const ToolRun run = Run({good, pgm, ppm});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("'" + pgm + "' and '" + ppm + "' would both be written to '" +
                              PathOf("photo.jpg") + "'"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(PathOf("good.jpg")));
    EXPECT_FALSE(fs::exists(PathOf("photo.jpg")));
}

TEST_F(EncoderTool, ProgressLineOnlyForSeveralFilesOnATerminal) {
    const std::vector<std::string> three = {WritePgm("a.pgm", 4, 4), WritePgm("b.pgm", 4, 4),
                                            WritePgm("c.pgm", 4, 4)};
    struct Case {
        std::vector<std::string> inputs;
        bool terminal;
        bool progressShown;
    };
    const Case cases[] = {
        {three, true, true},
        {three, false, false},
        {{three[0]}, true, false},
    };
    for (const Case& testCase : cases) {
        const ToolRun run = Run(testCase.inputs, {}, testCase.terminal, false, testCase.terminal);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        if (testCase.progressShown) {
            // Each file in turn, named by (the end of) its path.
            size_t position = 0;
            for (const char* name : {"[1/3] ", "[2/3] ", "[3/3] "}) {
                position = run.errors.find(std::string("\r") + name, position);
                ASSERT_NE(position, std::string::npos) << name << run.errors;
                const size_t next = run.errors.find('\r', position + 1);
                const std::string shown = run.errors.substr(position, next - position);
                EXPECT_NE(shown.find(fs::path(three[size_t(name[1] - '1')]).filename().string()),
                          std::string::npos)
                    << shown;
                position = next;
            }
            ASSERT_FALSE(run.errors.empty());
            EXPECT_EQ(run.errors.back(), '\n') << "the line is ended for the shell's prompt";
        } else {
            EXPECT_EQ(run.errors, "") << "terminal " << testCase.terminal;
        }
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// `text` with every run of digits replaced by one '#'.
std::string DigitsMasked(const std::string& text) {
    std::string masked;
    for (size_t index = 0; index < text.size(); ++index) {
        const bool digit = text[index] >= '0' && text[index] <= '9';
        if (!digit) {
            masked += text[index];
        } else if (index == 0 || text[index - 1] < '0' || text[index - 1] > '9') {
            masked += '#';
        }
    }
    return masked;
}

// The per-file line names the file, its geometry and the length of the file written, then the
// pass that ran (the writing pass alone when the stream fits the usual buffer, the counting pass
// alone for --count) with a time and a speed; the numbers of those are the machine's.
void ExpectVerboseLine(const std::string& line, const std::string& input, const char* geometry,
                       const std::string& jpeg, bool writing) {
    SCOPED_TRACE(line);
    const std::string summary = input + ": " + std::string(geometry) + " 8-bit grey q85, " +
                                std::to_string(fs::file_size(jpeg)) + " bytes; ";
    ASSERT_EQ(line.rfind(summary, 0), 0u) << summary;
    const std::string pass = " pass #.# ms (#.# MP/s)";
    EXPECT_EQ(DigitsMasked(line.substr(summary.size())), (writing ? "writing" : "counting") + pass);
}

TEST_F(EncoderTool, VerboseReportsBothPassesOfEachFile) {
    const std::vector<std::string> inputs = {WritePgm("a.pgm", 21, 13), WritePgm("b.pgm", 5, 40)};
    for (const char* option : {"--verbose", "--stats", "-v"}) {
        SCOPED_TRACE(option);
        const ToolRun run = Run({option, inputs[0], inputs[1]});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        const std::vector<std::string> lines = Lines(run.errors);
        ASSERT_EQ(lines.size(), 2u) << run.errors;
        ExpectVerboseLine(lines[0], inputs[0], "21x13", PathOf("a.jpg"), true);
        ExpectVerboseLine(lines[1], inputs[1], "5x40", PathOf("b.jpg"), true);
    }
    const ToolRun counted = Run({"--count", "-v", inputs[0]});
    ASSERT_EQ(counted.exitStatus, 0) << counted.errors;
    const std::vector<std::string> lines = Lines(counted.errors);
    ASSERT_EQ(lines.size(), 1u) << counted.errors;
    ExpectVerboseLine(lines[0], inputs[0], "21x13", PathOf("a.jpg"), false);
}

// `cat a.ppm | quarnel-encode > a.jpg` once wrote an empty a.jpg and the chart into
// quarnel-chart.jpg: without FILE a pipe is the input and standard output the output, as with
// "-". Either way the JPEG is the one the same file gives, and an empty input is refused.
TEST_F(EncoderTool, StandardInputIsEncodedToStandardOutput) {
    const std::string ppm = std::string("P6 3 2 255\n") + "\x40\x80\xC0\x10\x20\x30" +
                            std::string(6, '\xFF') + std::string(6, '\x00');
    std::ofstream(PathOf("a.ppm"), std::ios::binary) << ppm;
    const ToolRun fromFile = Run({PathOf("a.ppm"), "-c"});
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.errors;
    const std::vector<std::vector<std::string>> cases = {{}, {"-"}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "no FILE" : "FILE -");
        const ToolRun run = Run(arguments, std::vector<uint8_t>(ppm.begin(), ppm.end()));
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output, fromFile.output);
        EXPECT_EQ(run.errors, "");
        DecodedImage decoded;
        std::string error;
        ASSERT_TRUE(DecodeJpeg(run.output, false, decoded, error)) << error;
        EXPECT_EQ(decoded.width, 3);
        EXPECT_EQ(decoded.height, 2);
        EXPECT_FALSE(fs::exists("quarnel-chart.jpg"));

        const ToolRun empty = Run(arguments);
        EXPECT_EQ(empty.exitStatus, 1);
        EXPECT_NE(empty.errors.find("'standard input' is empty"), std::string::npos)
            << empty.errors;
        EXPECT_TRUE(empty.output.empty());
    }
}

// `quarnel-encode -q 90 -o page.jpg` typed at a terminal once wrote the chart over page.jpg: the
// chart comes only on request, and no input at a terminal is a usage error that writes nothing.
TEST_F(EncoderTool, ChartOnlyWhenAskedAndNoInputAtATerminalIsAUsageError) {
    const std::string page = PathOf("page.jpg");
    std::ofstream(page, std::ios::binary) << "the user's page";
    const ToolRun atTerminal = Run({"-q", "90", "-o", page}, {}, true, true, true);
    EXPECT_EQ(atTerminal.exitStatus, 2);
    EXPECT_NE(atTerminal.errors.find("no input"), std::string::npos) << atTerminal.errors;
    EXPECT_NE(atTerminal.errors.find("--chart"), std::string::npos) << atTerminal.errors;
    EXPECT_TRUE(atTerminal.output.empty());
    EXPECT_EQ(FileBytes(page), (std::vector<uint8_t>{'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'',
                                                     's', ' ', 'p', 'a', 'g', 'e'}));

    const std::string withOption = PathOf("option.jpg");
    const ToolRun run = Run({"--chart", "-o", withOption}, {}, false, true);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(FileBytes(withOption), false, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 2480);
    EXPECT_EQ(decoded.height, 3508);
    const ToolRun sized = Run({"--chart-size", "32x16", "-c"}, {}, false, true);
    ASSERT_EQ(sized.exitStatus, 0) << sized.errors;
    ASSERT_TRUE(DecodeJpeg(sized.output, false, decoded, error)) << error;
    EXPECT_EQ(decoded.width, 32);

    EXPECT_EQ(Run({"--chart", WritePgm("a.pgm", 2, 2)}).exitStatus, 2);
}

TEST_F(EncoderTool, VersionAndTheEndOfOptions) {
    const ToolRun version = Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    const std::string text(version.output.begin(), version.output.end());
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "quarnel-encode " QUARNEL_VERSION_STRING "\n");
    EXPECT_NE(text.find("\nCPU level: "), std::string::npos) << text;

    // A file whose name starts with '-' is an input after "--".
    const fs::path startingFolder = fs::current_path();
    fs::current_path(directory_);
    WritePgm("-q.pgm", 3, 3);
    const ToolRun run = Run({"--", "-q.pgm"});
    fs::current_path(startingFolder);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    ExpectGreyJpeg(PathOf("-q.jpg"), 3, 3);
}

// The units byte and the two densities of the APP0 segment (JFIF: offsets 13 to 17).
std::vector<uint8_t> JfifDensity(const std::vector<uint8_t>& jpeg) {
    return jpeg.size() < 18 ? std::vector<uint8_t>{}
                            : std::vector<uint8_t>(jpeg.begin() + 13, jpeg.begin() + 18);
}

TEST_F(EncoderTool, ResolutionComesFromTheBmpOrTheDpiOption) {
    BmpLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.pixels.assign(24, 0x55);
    std::vector<uint8_t> bmp = BuildBmp(layout);
    // 11811 pixels per metre are 299.99 dots per inch: a 300-dpi page.
    for (const size_t field : {38u, 42u}) {
        bmp[field] = 11811 & 0xFF;
        bmp[field + 1] = 11811 >> 8;
    }
    std::ofstream(PathOf("page.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    // A fax-like resolution, 3780 pixels per metre across (96 dpi) and 7874 down (200 dpi):
    // each stays in its own field.
    bmp[38] = 3780 & 0xFF;
    bmp[39] = 3780 >> 8;
    bmp[42] = 7874 & 0xFF;
    bmp[43] = 7874 >> 8;
    std::ofstream(PathOf("fax.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    const std::string pgm = WritePgm("grey.pgm", 8, 8);
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::vector<uint8_t> density;  // units, X (2 bytes), Y (2 bytes)
    };
    const Case cases[] = {
        {{PathOf("page.bmp")}, PathOf("page.jpg"), {1, 0x01, 0x2C, 0x01, 0x2C}},
        {{PathOf("fax.bmp")}, PathOf("fax.jpg"), {1, 0, 96, 0, 200}},
        {{"--dpi", "600,150", PathOf("page.bmp")}, PathOf("page.jpg"), {1, 0x02, 0x58, 0, 150}},
        {{pgm}, PathOf("grey.jpg"), {0, 0, 1, 0, 1}},
        {{"--dpi=72", pgm}, PathOf("grey.jpg"), {1, 0, 72, 0, 72}},
    };
    for (const Case& testCase : cases) {
        const ToolRun run = Run(testCase.arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(JfifDensity(FileBytes(testCase.output)), testCase.density)
            << testCase.arguments[0];
    }
    EXPECT_EQ(Run({"--dpi", "0", pgm}).exitStatus, 2);
    EXPECT_EQ(Run({"--dpi", "300,", pgm}).exitStatus, 2);
}

TEST_F(EncoderTool, SeveralImagesInOnePnmAreNamedOnStandardError) {
    std::ofstream(PathOf("two.pgm"), std::ios::binary) << "P5 1 1 255\n\x10P5 1 1 255\n\x20";
    const ToolRun run = Run({PathOf("two.pgm")}, {}, false, false, true);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "quarnel-encode: " + PathOf("two.pgm") +
                              ": the file holds more than one image; only the first is encoded\n");
    ExpectGreyJpeg(PathOf("two.jpg"), 1, 1);
}

// A failed read or encode must leave an existing output exactly as it was.
TEST_F(EncoderTool, ExistingOutputSurvivesAFailingInput) {
    const std::string output = PathOf("kept.jpg");
    std::ofstream(output, std::ios::binary) << "the user's own file";
    std::ofstream(PathOf("short.ppm"), std::ios::binary) << "P6 4 4 255\n" << std::string(5, 'x');
    for (const std::string& input : {PathOf("short.ppm"), WriteRefusedBmp("rle8.bmp")}) {
        const ToolRun run = Run({input, "-o", output});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find(input), std::string::npos) << run.errors;
        EXPECT_EQ(FileBytes(output), (std::vector<uint8_t>{'t', 'h', 'e', ' ', 'u', 's', 'e', 'r',
                                                           '\'', 's', ' ', 'o', 'w', 'n', ' ',
                                                           'f', 'i', 'l', 'e'}));
    }
}

// An existing output is replaced only when the user may write it, or with --force; with
// --no-clobber never, and then the file is skipped without being encoded.
TEST_F(EncoderTool, ExistingOutputsFollowForceAndNoClobber) {
    const std::string input = WritePgm("grey.pgm", 9, 7);
    const std::string output = PathOf("grey.jpg");
    struct Case {
        mode_t mode;
        const char* option;  // or null
        int exitStatus;
        bool replaced;
        const char* words;  // on standard error
    };
    const Case cases[] = {
        {0644, nullptr, 0, true, ""},
        {0444, nullptr, 1, false, "is read-only and is not replaced"},
        {0444, "--force", 0, true, ""},
        {0644, "-n", 0, false, "exists and is not replaced (--no-clobber)"},
        {0444, "--no-clobber", 0, false, "exists and is not replaced"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.mode) + (testCase.option ? testCase.option : ""));
        fs::remove(output);
        std::ofstream(output) << "old";
        fs::permissions(output, static_cast<fs::perms>(testCase.mode));
        std::vector<std::string> arguments{input};
        if (testCase.option != nullptr) {
            arguments.push_back(testCase.option);
        }
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitStatus, testCase.exitStatus) << run.errors;
        EXPECT_NE(run.errors.find(testCase.words), std::string::npos) << run.errors;
        const std::vector<uint8_t> bytes = FileBytes(output);
        EXPECT_EQ(bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8, testCase.replaced);
        EXPECT_EQ(fs::status(output).permissions(), static_cast<fs::perms>(testCase.mode));
    }
    fs::remove(output);
    const ToolRun fresh = Run({input, "-n"});
    EXPECT_EQ(fresh.exitStatus, 0) << fresh.errors;
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(EncoderTool, HelpDescribesEveryOption) {
    const ToolRun run = Run({"--help"});
    ASSERT_EQ(run.exitStatus, 0);
    const std::string help(run.output.begin(), run.output.end());
    for (const char* option :
         {"--output",  "--output-dir", "--quality",    "--sampling",   "--count",
          "--verbose", "--stats",      "--chart",      "--chart-size", "--dpi",
          "--jobs",    "--version",    "--help",       "top-down",     "grey palette",
          "[N/TOTAL]", "65535",        "-c, --stdout", "-f, --force",  "-n, --no-clobber"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    const std::vector<std::string> rules = {"replace an existing output even if it is read-only",
                                            "never replace an existing output file; skip that",
                                            "v * 255 / 31",
                                            "v * 255 / 63",
                                            "OS/2 1.x BMPs (12-byte header)",
                                            "past the end of its palette is refused",
                                            "65500",
                                            "Exit status: 0",
                                            "2 for a wrong command line",
                                            "standard output is not a terminal"};
    for (const std::string& rule : rules) {
        EXPECT_NE(help.find(rule), std::string::npos) << rule;
    }
}

// `quarnel-encode photo.ppm > out.jpg` writes photo.jpg, as it always has; with standard output
// redirected the user hears where the JPEG went, and -c puts it on standard output instead.
TEST_F(EncoderTool, NamedFileSaysWhereItsJpegWentUnlessStandardOutputIsATerminal) {
    const std::string input = WritePgm("photo.pgm", 6, 4);
    const std::string beside = PathOf("photo.jpg");
    const std::string notice = "quarnel-encode: wrote '" + beside +
                               "' (standard output is not used for a named file; use -c to write "
                               "the JPEG there)\n";
    struct Case {
        std::vector<std::string> arguments;
        bool outputIsTerminal;
        bool noticeShown;
    };
    const Case cases[] = {
        {{input}, false, true},
        {{input}, true, false},
        {{input, "-o", PathOf("named.jpg")}, false, false},
        {{"-d", PathOf("folder"), input}, false, false},
        {{"--count", input}, false, false},
        {{input, WritePgm("other.pgm", 2, 2)}, false, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front() + " terminal " +
                     std::to_string(testCase.outputIsTerminal));
        fs::remove(beside);
        const ToolRun run = Run(testCase.arguments, {}, false, false, testCase.outputIsTerminal);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, testCase.noticeShown ? notice : "");
    }

    fs::remove(beside);
    ASSERT_EQ(Run({input, "-o", PathOf("reference.jpg")}).exitStatus, 0);
    for (const char* option : {"-c", "--stdout"}) {
        const ToolRun piped = Run({option, input});
        ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
        EXPECT_EQ(piped.output, FileBytes(PathOf("reference.jpg"))) << option;
        EXPECT_TRUE(piped.errors.empty()) << piped.errors;
        EXPECT_FALSE(fs::exists(beside)) << "-c writes nothing beside the input";
    }
}

// Sides above 65500 pixels are legal JPEG but refused by many decoders: the file is written and
// the user warned, for a file read and for the chart alike.
TEST_F(EncoderTool, SidesAbove65500PixelsAreWrittenWithAWarning) {
    struct Case {
        std::vector<std::string> arguments;
        std::string warning;  // empty: none
    };
    const std::string tall = WritePgm("tall.pgm", 3, 65501);
    const std::string warning =
        "pixels; many decoders refuse a JPEG wider or taller than 65500 pixels (JPEG itself "
        "allows 65535)\n";
    const Case cases[] = {
        {{tall, "-o", PathOf("tall.jpg")},
         "quarnel-encode: " + tall + ": the image is 3x65501 " + warning},
        {{"--chart-size", "65535x9", "-o", PathOf("wide.jpg")},
         "quarnel-encode: built-in test chart: the image is 65535x9 " + warning},
        {{"--chart-size", "65500x9", "-o", PathOf("widest-usual.jpg")}, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front());
        const ToolRun run = Run(testCase.arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, testCase.warning);
        const std::vector<uint8_t> jpeg = FileBytes(testCase.arguments.back());
        ASSERT_GE(jpeg.size(), 4u);
        EXPECT_EQ(jpeg.back(), 0xD9) << "a whole stream, up to its end marker";
    }
}

// The encoder's own 16-bit input keeps the top 5 bits of a channel, so white would come out as
// 248; the tool expands the channels to 8 bits first.
TEST_F(EncoderTool, WhiteSixteenBitBmpDecodesAsWhite) {
    for (const uint32_t compression : {0u, 3u}) {
        SCOPED_TRACE(compression == 0 ? "BI_RGB" : "BI_BITFIELDS");
        BmpLayout layout;
        layout.width = 20;
        layout.height = 9;
        layout.bitCount = 16;
        layout.compression = compression;
        if (compression == 3) {
            layout.masks = {0x7C00, 0x03E0, 0x001F};
        }
        layout.pixels.assign(40 * 9, 0);
        for (size_t index = 0; index < layout.pixels.size(); index += 2) {
            layout.pixels[index] = 0xFF;
            layout.pixels[index + 1] = 0x7F;
        }
        const std::vector<uint8_t> bmp = BuildBmp(layout);
        std::ofstream(PathOf("white.bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        const ToolRun run = Run({PathOf("white.bmp"), "-c"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        DecodedImage decoded;
        std::string error;
        ASSERT_TRUE(DecodeJpeg(run.output, false, decoded, error)) << error;
        ASSERT_EQ(decoded.samples.size(), 20u * 9u * 3u);
        EXPECT_EQ(decoded.samples, std::vector<uint8_t>(decoded.samples.size(), 255));
    }
}

// What only the real process shows: descriptors closed by the caller (`2>&-`), a full device as
// standard output, and the system refusing threads.
class EncoderToolProcess : public EncoderTool {
protected:
    static ProcessSetup SetupFor(std::vector<std::string> arguments) {
        ProcessSetup setup;
        setup.arguments = std::move(arguments);
        return setup;
    }

    ProcessRun RunProcess(ProcessSetup setup) const {
        setup.captureFolder = directory_.string();
        return RunToolProcess(setup);
    }

    // Six inputs of different sizes, so that workers finish out of order and the calling thread
    // prints its messages while workers still have outputs open.
    std::vector<std::string> WriteInputs() const {
        std::vector<std::string> inputs;
        for (int index = 0; index < 6; ++index) {
            inputs.push_back(WritePgm(std::string(1, char('a' + index)) + ".pgm", 137 + 37 * index,
                                      91 + 11 * index));
        }
        return inputs;
    }

    // The names of the files in `folder`.
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every JPEG of `folder` is the same as the one of the same name in `reference`, and there is
    // nothing else.
    static void ExpectSameJpegs(const fs::path& folder, const fs::path& reference) {
        ASSERT_EQ(Names(folder), Names(reference));
        for (const std::string& name : Names(reference)) {
            EXPECT_TRUE(FileBytes(folder / name) == FileBytes(reference / name)) << name;
        }
    }
};

// A closed descriptor must neither lend its number to a file (the --verbose lines once ended up
// inside JPEGs) nor hide a failed write: any write to it fails the run.
TEST_F(EncoderToolProcess, ClosedStandardDescriptorsChangeNoOutputAndFailTheirWrites) {
    const std::vector<std::string> inputs = WriteInputs();
    const auto arguments = [&](const std::string& jobs, const std::string& mode,
                               const std::string& folder) {
        std::vector<std::string> list = {"-j", jobs, mode};
        if (mode == "-v") {
            list.insert(list.end(), {"-d", PathOf(folder)});
        }
        list.insert(list.end(), inputs.begin(), inputs.end());
        return list;
    };
    const ProcessRun reference = RunProcess(SetupFor(arguments("1", "-v", "reference")));
    ASSERT_EQ(reference.exitStatus, 0) << reference.errors;
    const ProcessRun counted = RunProcess(SetupFor(arguments("1", "--count", "")));
    ASSERT_EQ(counted.exitStatus, 0) << counted.errors;
    ASSERT_EQ(Lines(counted.output).size(), inputs.size()) << counted.output;

    for (const int closed : {0, 1, 2}) {
        for (const std::string jobs : {"1", "3"}) {
            for (const std::string mode : {"-v", "--count"}) {
                const std::string folder =
                    "closed" + std::to_string(closed) + "-j" + jobs + (mode == "-v" ? "-v" : "");
                SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed, -j " + jobs + " " +
                             mode);
                ProcessSetup setup = SetupFor(arguments(jobs, mode, folder));
                setup.closedDescriptor = closed;
                const ProcessRun run = RunProcess(setup);
                const bool writeFails =
                    (closed == 1 && mode == "--count") || (closed == 2 && mode == "-v");
                EXPECT_EQ(run.exitStatus, writeFails ? 1 : 0) << run.errors;
                if (mode == "-v") {
                    ExpectSameJpegs(PathOf(folder), PathOf("reference"));
                    if (closed != 2) {
                        EXPECT_EQ(Lines(run.errors).size(), inputs.size()) << run.errors;
                    }
                } else if (closed == 1) {
                    EXPECT_NE(run.errors.find("cannot write to 'standard output'"),
                              std::string::npos)
                        << run.errors;
                } else {
                    EXPECT_EQ(run.output, counted.output);
                }
            }
        }
    }
    EXPECT_EQ(Names(directory_),
              (std::vector<std::string>{"a.pgm", "b.pgm", "c.pgm", "closed0-j1-v", "closed0-j3-v",
                                        "closed1-j1-v", "closed1-j3-v", "closed2-j1-v",
                                        "closed2-j3-v", "d.pgm", "e.pgm", "f.pgm", "reference"}))
        << "nothing written beside the inputs";
}

// Every write to standard output is checked: help, version, --count and the JPEG itself.
TEST_F(EncoderToolProcess, StandardOutputThatCannotBeWrittenFailsTheRun) {
    const std::string input = WritePgm("a.pgm", 8, 8);
    struct Case {
        std::vector<std::string> arguments;
        bool closed;  // standard output closed instead of on the full device
    };
    const Case cases[] = {
        {{"--help"}, false},    {{"--version"}, false},      {{"--count", input}, false},
        {{"-c", input}, false}, {{"-o", "-", input}, false}, {{"--version"}, true},
        {{"--help"}, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front() + (testCase.closed ? " closed" : " full"));
        ProcessSetup setup = SetupFor(testCase.arguments);
        if (testCase.closed) {
            setup.closedDescriptor = 1;
        } else {
            setup.outputPath = "/dev/full";
        }
        const ProcessRun run = RunProcess(setup);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find("cannot write to 'standard output'"), std::string::npos)
            << run.errors;
    }
}

// --version names the CPU level the library runs at, after QUARNEL_CPU_LEVEL, which the
// library reads once per process (so only a process of its own shows a request taking effect).
TEST_F(EncoderToolProcess, VersionNamesTheCpuLevelInUse) {
    const char* const previous = std::getenv("QUARNEL_CPU_LEVEL");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("QUARNEL_CPU_LEVEL", "portable", 1);
    const ProcessRun portable = RunProcess(SetupFor({"--version"}));
    ::unsetenv("QUARNEL_CPU_LEVEL");
    const ProcessRun best = RunProcess(SetupFor({"--version"}));
    if (previous != nullptr) {
        ::setenv("QUARNEL_CPU_LEVEL", saved.c_str(), 1);
    }
    ASSERT_EQ(portable.exitStatus, 0) << portable.errors;
    EXPECT_EQ(portable.output, "quarnel-encode " QUARNEL_VERSION_STRING "\nCPU level: portable\n");
    const std::string prefix = "quarnel-encode " QUARNEL_VERSION_STRING "\nCPU level: ";
    ASSERT_EQ(best.output.substr(0, prefix.size()), prefix);
    const std::string level = best.output.substr(prefix.size());
    EXPECT_TRUE(level == "portable\n" || level == "sse4\n" || level == "avx2\n" ||
                level == "avx512\n")
        << level;
}

// `-j 64` under a process limit once ended in std::terminate with half the files missing: the
// workers the system grants share the files, and with none the calling thread encodes them.
TEST_F(EncoderToolProcess, RefusedThreadsLeaveTheFilesToThoseThatStarted) {
    if (!CanLimitProcesses()) {
        GTEST_SKIP() << "a process limit binds only a user of its own, which needs root";
    }
    // The program runs as that user, who must be able to reach the files.
    fs::remove_all(directory_);
    directory_ = FreshSharedTestDirectory();
    const std::vector<std::string> inputs = WriteInputs();
    const auto arguments = [&](const std::string& folder) {
        std::vector<std::string> list = {"-j", "64", "-d", PathOf(folder)};
        list.insert(list.end(), inputs.begin(), inputs.end());
        return list;
    };
    ASSERT_EQ(RunProcess(SetupFor(arguments("reference"))).exitStatus, 0);
    // 1: the process itself, no thread; 3: two workers of the 64 asked for.
    for (const unsigned limit : {1u, 3u}) {
        SCOPED_TRACE(limit);
        const std::string folder = "limit" + std::to_string(limit);
        fs::create_directory(PathOf(folder));
        fs::permissions(PathOf(folder), fs::perms::all);
        ProcessSetup setup = SetupFor(arguments(folder));
        setup.processLimit = limit;
        const ProcessRun run = RunProcess(setup);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        ExpectSameJpegs(PathOf(folder), PathOf("reference"));
    }
}

// A file whose rows need more memory than the system grants fails alone: the batch goes on and
// the other files are written. Each file's band buffers are sized by its header: about 1 MiB
// for a small PGM, over 9 MiB for 16-bit PPM rows of 65535 pixels. The address-space limit is
// what two small files need, found by trying, plus 2 MiB, so only the wide file runs out.
TEST_F(EncoderToolProcess, FileThatRunsOutOfMemoryFailsAloneAndTheBatchGoesOn) {
    const std::string first = WritePgm("first.pgm", 8, 8);
    const std::string last = WritePgm("last.pgm", 21, 5);
    const std::string wide = PathOf("wide.ppm");
    std::ofstream(wide, std::ios::binary) << "P6 65535 16 65535\n"
                                          << std::string(size_t{65535} * 16 * 6, '\x7F');
    const auto batch = [&](const std::string& folder, std::vector<std::string> inputs) {
        std::vector<std::string> arguments = {"-j", "1", "-d", PathOf(folder)};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return SetupFor(arguments);
    };
    const ProcessRun unlimited = RunProcess(batch("unlimited", {first, wide, last}));
    ASSERT_EQ(unlimited.exitStatus, 0) << "the wide file is a good one: " << unlimited.errors;

    constexpr uint64_t kMebibyte = uint64_t{1} << 20;
    const auto fitsIn = [&](uint64_t mebibytes) {
        fs::remove_all(PathOf("small"));
        ProcessSetup setup = batch("small", {first, last});
        setup.addressSpaceLimit = mebibytes * kMebibyte;
        return RunProcess(setup).exitStatus == 0;
    };
    uint64_t tooSmall = 1;
    uint64_t enough = 1024;
    if (!fitsIn(enough)) {
        GTEST_SKIP() << "the program needs more than 1 GiB of address space for two small files "
                        "(a sanitizer build reserves its shadow memory)";
    }
    while (enough - tooSmall > 1) {
        const uint64_t middle = (tooSmall + enough) / 2;
        (fitsIn(middle) ? enough : tooSmall) = middle;
    }

    ProcessSetup limited = batch("limited", {first, wide, last});
    limited.addressSpaceLimit = (enough + 2) * kMebibyte;
    const ProcessRun run = RunProcess(limited);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    EXPECT_EQ(run.errors, "quarnel-encode: " + wide +
                              ": not enough memory to encode it\n"
                              "quarnel-encode: 1 of 3 files failed\n");
    EXPECT_EQ(Names(PathOf("limited")), (std::vector<std::string>{"first.jpg", "last.jpg"}));
    for (const char* name : {"first.jpg", "last.jpg"}) {
        EXPECT_TRUE(FileBytes(PathOf("limited") / fs::path(name)) ==
                    FileBytes(PathOf("unlimited") / fs::path(name)))
            << name;
    }
}

// A real pipe as standard input, larger than the pipe's buffer, so that the image arrives in
// many reads while the program encodes: PPM, PGM and a top-down BMP are read in bands, a
// bottom-up BMP is gathered whole; each gives the JPEG that the same file gives.
TEST_F(EncoderToolProcess, ImagesThroughAPipeEncodeAsFromAFile) {
    const uint32_t width = 640;
    const uint32_t height = 480;
    std::string ppm = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    std::string pgm = "P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    BmpLayout bottomUp;
    bottomUp.width = int32_t(width);
    bottomUp.height = int32_t(height);
    bottomUp.pixels.resize(size_t{width} * 3 * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb pixel = TestPicture(x, y, width, height);
            ppm += {char(pixel.red), char(pixel.green), char(pixel.blue)};
            pgm += char(pixel.green);
            uint8_t* stored = bottomUp.pixels.data() + (size_t{height - 1 - y} * width + x) * 3;
            stored[0] = pixel.blue;
            stored[1] = pixel.green;
            stored[2] = pixel.red;
        }
    }
    BmpLayout topDown = bottomUp;
    topDown.height = -topDown.height;
    for (uint32_t y = 0; y < height; ++y) {
        std::copy_n(bottomUp.pixels.begin() + ptrdiff_t(size_t{height - 1 - y} * width * 3),
                    width * 3, topDown.pixels.begin() + ptrdiff_t(size_t{y} * width * 3));
    }
    const auto text = [](const std::vector<uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    };
    const std::pair<const char*, std::string> inputs[] = {
        {"a.ppm", ppm},
        {"a.pgm", pgm},
        {"top-down.bmp", text(BuildBmp(topDown))},
        {"bottom-up.bmp", text(BuildBmp(bottomUp))},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        const ProcessRun fromFile = RunProcess(SetupFor({PathOf(name), "-c"}));
        ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.errors;
        ProcessSetup piped = SetupFor({});
        piped.pipedInput = bytes;
        const ProcessRun fromPipe = RunProcess(piped);
        ASSERT_EQ(fromPipe.exitStatus, 0) << fromPipe.errors;
        EXPECT_TRUE(fromPipe.output == fromFile.output);
        DecodedImage decoded;
        std::string error;
        const std::vector<uint8_t> jpeg(fromPipe.output.begin(), fromPipe.output.end());
        ASSERT_TRUE(DecodeJpeg(jpeg, false, decoded, error)) << error;
        EXPECT_EQ(decoded.width, int(width));
        EXPECT_EQ(decoded.height, int(height));
    }
}

}  // namespace

namespace {

// A file read where it lies stays out of memory with one thread or many: the tool's peak resident
// set stays below 16 MiB and 8 MiB a thread, half the 96 MiB file at 4 threads, for a PPM and a
// bottom-up BMP alike, and the threads write the one thread's bytes.
TEST_F(EncoderToolProcess, LargeFilesReadWhereTheyLieKeepMemoryFlatOnEveryThreadCount) {
    const uint32_t width = 4096;
    const uint32_t height = 8192;
    const size_t rowBytes = size_t{width} * 3;
    std::string row(rowBytes, '\0');
    for (size_t i = 0; i < rowBytes; ++i) {
        row[i] = static_cast<char>((i * 7) ^ (i >> 5));
    }
    {
        std::ofstream ppm(PathOf("large.ppm"), std::ios::binary);
        ppm << "P6 " << width << " " << height << " 255\n";
        std::ofstream bmp(PathOf("large.bmp"), std::ios::binary);
        BmpLayout header;
        header.width = int32_t(width);
        header.height = 1;
        header.pixels.assign(rowBytes, 0);
        std::vector<uint8_t> file = BuildBmp(header);
        // The same header for all rows: size fields of the whole picture.
        const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * height);
        const uint32_t offset = static_cast<uint32_t>(file.size() - rowBytes);
        const auto put32 = [&](size_t at, uint32_t value) {
            for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(value >> (8 * k));
        };
        put32(2, offset + pixelBytes);
        put32(22, height);
        put32(34, pixelBytes);
        bmp.write(reinterpret_cast<const char*>(file.data()), offset);
        for (uint32_t y = 0; y < height; ++y) {
            row[y % rowBytes] = static_cast<char>(y);
            ppm << row;
            bmp << row;
        }
    }
    constexpr uint64_t kMebibyteKib = 1024;
    for (const char* name : {"large.ppm", "large.bmp"}) {
        std::string one;
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(name) + ", -j " + threads);
            const ProcessRun run = RunProcess(SetupFor({"-j", threads, "-c", PathOf(name)}));
            ASSERT_EQ(run.exitStatus, 0) << run.errors;
            const uint64_t allowed = (16 + 8 * uint64_t(std::stoul(threads))) * kMebibyteKib;
            ASSERT_GT(run.peakResidentKib, 0u) << "no resident set seen";
            EXPECT_LT(run.peakResidentKib, allowed);
            if (one.empty()) {
                one = run.output;
            } else {
                EXPECT_TRUE(run.output == one);
            }
        }
    }
}

// One image per input: after a PGM a pipe that goes on with whitespace for ever does not keep
// the tool reading once the image is encoded. It writes the JPEG and exits.
TEST_F(EncoderToolProcess, PipeThatNeverEndsAfterItsImageIsNotReadOn) {
    const std::string pgm = "P5 16 16 255\n" + std::string(256, '\x80');
    ProcessSetup setup = SetupFor({"-o", PathOf("out.jpg")});
    setup.pipedInput = pgm;
    setup.endlessInput = ' ';
    setup.timeoutSeconds = 20;
    const ProcessRun run = RunProcess(setup);
    EXPECT_FALSE(run.timedOut) << "still reading after the image";
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    DecodedImage decoded;
    std::string error;
    EXPECT_TRUE(DecodeJpeg(FileBytes(PathOf("out.jpg")), false, decoded, error)) << error;
}

// Under a file-size limit (ulimit -f) the file whose JPEG passes it fails alone with "File too
// large" and leaves no temporary file; the rest of the batch is written.
TEST_F(EncoderToolProcess, FileSizeLimitFailsOnlyTheFileThatPassesIt) {
    // Noise compresses badly: its JPEG is far larger than the limit.
    std::string noise = "P5 512 512 255\n";
    uint32_t state = 12345;
    for (int index = 0; index < 512 * 512; ++index) {
        state = state * 1103515245 + 12345;
        noise += char(state >> 24);
    }
    std::ofstream(PathOf("big.pgm"), std::ios::binary) << noise;
    const std::string small = WritePgm("small.pgm", 16, 16);
    fs::create_directory(directory_ / "out");
    ProcessSetup setup =
        SetupFor({"-j", "1", "-d", (directory_ / "out").string(), PathOf("big.pgm"), small});
    setup.fileSizeLimit = 64 * 1024;
    const ProcessRun run = RunProcess(setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    EXPECT_NE(run.errors.find("big.pgm"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("File too large"), std::string::npos) << run.errors;
    EXPECT_EQ(Names(directory_ / "out"), std::vector<std::string>{"small.jpg"});
}

// A soft CPU-time limit (ulimit -t) ends the run as SIGTERM does: by its signal, SIGXCPU, with
// the temporary file of the output being written removed.
TEST_F(EncoderToolProcess, CpuTimeLimitEndsTheRunWithoutLeavingATemporaryFile) {
    fs::create_directory(directory_ / "out");
    // Far more work than one second of processor time.
    ProcessSetup setup =
        SetupFor({"--chart-size", "30000x30000", "-o", (directory_ / "out/chart.jpg").string()});
    setup.cpuSecondsLimit = 1;
    const ProcessRun run = RunProcess(setup);
    EXPECT_EQ(run.signal, SIGXCPU) << run.exitStatus << " " << run.errors;
    EXPECT_EQ(Names(directory_ / "out"), std::vector<std::string>{});
}

}  // namespace
