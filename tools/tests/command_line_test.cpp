/*
 * Feeds literal argument lists to ParseCommandLine and checks either the CommandLine it fills in
 * or the error text it leaves. The tests create no files, so a successful parse says nothing about
 * whether in.bmp exists or can be read. Most tests are tables of cases run through one loop, with
 * a new CommandLine and error string for each case. Accepted spellings and their stored values
 * come first, then refused command lines, matched by a fragment of the message.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the vector by value so that a call can pass a braced list such as {"-q", "0"}. The vector
// lives until the parse returns, and the views in it point at string literals, which outlive every
// test.
bool Parse(std::vector<std::string_view> arguments, CommandLine& commandLine,
           std::string& error) {
    return ParseCommandLine(arguments, commandLine, error);
}

// An empty list is a run without arguments; the program's own name is not part of the list. A4 is
// 210 x 297 mm, which at 300 dots per inch gives 2480.3 x 3507.9 pixels, hence 2480 x 3508.
TEST(CommandLine, DefaultsEncodeTheA4ChartAtQuality85With420) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(Parse({}, commandLine, error)) << error;
    // Having no input is no error at this stage. The parser cannot know whether standard input is
    // a terminal or a pipe, so the program decides that later.
    EXPECT_TRUE(commandLine.inputPaths.empty());
    EXPECT_EQ(commandLine.quality, 85);
    EXPECT_EQ(commandLine.sampling, 0);
    EXPECT_EQ(commandLine.chartWidth, 2480u);
    EXPECT_EQ(commandLine.chartHeight, 3508u);
    EXPECT_FALSE(commandLine.countOnly);
    EXPECT_FALSE(commandLine.verbose);
}

// A value may be the next argument or be attached: "-q 90", "-q100" and "--quality=1" all work.
// Options and inputs may come in any order, and a lone "-" is an input unless it is the value of
// an option.
TEST(CommandLine, OptionsInEveryAcceptedSpelling) {
    struct Case {
        std::vector<std::string_view> arguments;
        // Inputs keep the order they were typed in, and a name given twice stays in the list
        // twice.
        std::vector<std::string> inputs;
        // Empty means the option was not given. An explicit empty value cannot be confused with
        // that, because "--output=" is refused.
        std::string output;
        std::string outputDirectory;
        unsigned quality;
        unsigned sampling;  // the parameter block's value: 0 = 4:2:0, 1 = 4:2:2, 2 = 4:4:4
        bool countOnly;
        bool verbose;
    };
    // The initialisers are matched to the fields by position. Two neighbours of the same type,
    // such as countOnly and verbose, could be swapped without a compile error, so a new field
    // needs its value in every row.
    const Case cases[] = {
        {{"-q", "90", "in.bmp"}, {"in.bmp"}, "", "", 90, 0, false, false},
        {{"in.ppm", "--quality=1", "-o", "out.jpg"}, {"in.ppm"}, "out.jpg", "", 1, 0, false, false},
        {{"-q100", "--output=-"}, {}, "-", "", 100, 0, false, false},
        {{"--sampling", "444", "-v"}, {}, "", "", 85, 2, false, true},
        {{"-s422", "--count", "-"}, {"-"}, "", "", 85, 1, true, false},
        {{"--sampling=420", "-o-", "--stats"}, {}, "-", "", 85, 0, false, true},
        {{"a.bmp", "-d", "out", "b.ppm", "--verbose", "c.pgm"},
         {"a.bmp", "b.ppm", "c.pgm"}, "", "out", 85, 0, false, true},
        {{"--output-dir=out", "a.bmp"}, {"a.bmp"}, "", "out", 85, 0, false, false},
        {{"-dout", "a.bmp", "a.bmp"}, {"a.bmp", "a.bmp"}, "", "out", 85, 0, false, false},
        // Attached values that are no cjpeg word: -o "file.jpg", -d "est", -o "utdir".
        {{"-ofile.jpg", "a.bmp"}, {"a.bmp"}, "file.jpg", "", 85, 0, false, false},
        {{"-dest", "a.bmp"}, {"a.bmp"}, "", "est", 85, 0, false, false},
        {{"-q", "90", "-v", "-o", "x.jpg"}, {}, "x.jpg", "", 90, 0, false, true},
        {{"--count", "a.bmp", "b.bmp"}, {"a.bmp", "b.bmp"}, "", "", 85, 0, true, false},
    };
    for (const Case& testCase : cases) {
        // Made anew for each case, so that an option set by one row cannot leak into the defaults
        // the next row expects.
        CommandLine commandLine;
        std::string error;
        // A refused parse ends the whole test here, since the fields below would then mean
        // nothing; a wrong field only records a failure and the loop goes on.
        ASSERT_TRUE(Parse(testCase.arguments, commandLine, error)) << error;
        EXPECT_EQ(commandLine.inputPaths, testCase.inputs);
        EXPECT_EQ(commandLine.outputPath, testCase.output);
        EXPECT_EQ(commandLine.outputDirectory, testCase.outputDirectory);
        EXPECT_EQ(commandLine.quality, testCase.quality);
        EXPECT_EQ(commandLine.sampling, testCase.sampling);
        EXPECT_EQ(commandLine.countOnly, testCase.countOnly);
        EXPECT_EQ(commandLine.verbose, testCase.verbose);
    }
}

// -c and --stdout have no field of their own here: they are seen as the output path "-", the same
// value that "-o -" stores.
TEST(CommandLine, StandardOutputAndExistingOutputOptions) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string output;
        // Both flags are false by default and no accepted row sets both, because asking for the
        // two together is refused.
        bool force;
        bool noClobber;
    };
    const Case cases[] = {
        {{"-c", "in.bmp"}, "-", false, false},
        {{"in.bmp", "--stdout"}, "-", false, false},
        {{"--chart", "-c"}, "-", false, false},
        {{"-f", "a.bmp", "b.bmp"}, "", true, false},
        {{"--force", "-o", "out.jpg", "in.bmp"}, "out.jpg", true, false},
        {{"-n", "-d", "out", "a.bmp"}, "", false, true},
        {{"a.bmp", "--no-clobber"}, "", false, true},
        {{"a.bmp"}, "", false, false},
    };
    for (const Case& testCase : cases) {
        // front() needs at least one argument, so a row with an empty list must not be added to
        // this table.
        SCOPED_TRACE(testCase.arguments.front());
        CommandLine commandLine;
        std::string error;
        ASSERT_TRUE(Parse(testCase.arguments, commandLine, error)) << error;
        EXPECT_EQ(commandLine.outputPath, testCase.output);
        EXPECT_EQ(commandLine.force, testCase.force);
        EXPECT_EQ(commandLine.noClobber, testCase.noClobber);
    }
}

// The two sides differ so that swapping width and height would show. 65535 is the largest side
// accepted; 65536x2 is among the refused command lines further down.
TEST(CommandLine, ChartSize) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(Parse({"--chart-size", "65535x1"}, commandLine, error)) << error;
    EXPECT_EQ(commandLine.chartWidth, 65535u);
    EXPECT_EQ(commandLine.chartHeight, 1u);
}

// --restart takes MCU rows, or MCUs with B (as cjpeg's -restart); 0 writes no markers.
TEST(CommandLine, RestartInRowsOrMcus) {
    struct Case {
        std::vector<std::string_view> arguments;
        // The unit decides which field is filled and the other stays 0: "2" gives 2 rows, while
        // "7B" and "9b" give 7 and 9 MCUs. "0" and no option at all both leave 0 in each, so the
        // result does not tell them apart.
        uint32_t rows;
        uint32_t mcus;
    };
    const Case cases[] = {
        {{"--restart", "2", "a.ppm"}, 2, 0},    {{"--restart=7B", "a.ppm"}, 0, 7},
        {{"--restart", "9b", "a.ppm"}, 0, 9},   {{"--restart", "0", "a.ppm"}, 0, 0},
        {{"--restart", "65535B", "a.ppm"}, 0, 65535}, {{"a.ppm"}, 0, 0},
    };
    for (const Case& testCase : cases) {
        CommandLine commandLine;
        std::string error;
        ASSERT_TRUE(Parse(testCase.arguments, commandLine, error)) << error;
        EXPECT_EQ(commandLine.restartRows, testCase.rows);
        EXPECT_EQ(commandLine.restartMcus, testCase.mcus);
    }
    // The limit of 65535 holds for both units, as JPEG stores the restart interval in 16 bits. The
    // others lack a number, have an unknown unit, or are negative or fractional.
    for (const std::string_view wrong : {"65536", "B", "-1", "3C", "1.5", "70000B"}) {
        CommandLine commandLine;
        std::string error;
        // "-1" must be taken as the value of --restart, despite its dash, for the error to be
        // about --restart and not about an unknown option.
        EXPECT_FALSE(Parse({"--restart", wrong, "a.ppm"}, commandLine, error)) << wrong;
        EXPECT_NE(error.find("--restart must be N MCU rows or NB MCUs"), std::string::npos) << error;
    }
}

TEST(CommandLine, WrongCommandLinesNameTheProblem) {
    struct Case {
        std::vector<std::string_view> arguments;
        // A fragment that must occur somewhere in the message. Checking it matters because a bare
        // false could also come from a different rule than the one the row is meant for.
        const char* expectedWords;
    };
    // Conflicts must be found in whichever order the options are typed, and the messages use the
    // short names even when the long ones were given: "--no-clobber" with "--count" says to leave
    // out -n. "0x5" is no hexadecimal number here but a width of 0 and a height of 5, refused for
    // the zero.
    const Case cases[] = {
        {{"-q", "0"}, "quality must be a whole number from 1 to 100, not '0'"},
        {{"--quality=101"}, "not '101'"},
        {{"-q", "9x"}, "not '9x'"},
        {{"-q", "-5"}, "not '-5'"},
        {{"--sampling", "411"}, "sampling must be 420, 422 or 444"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"a.bmp", "b.bmp", "-o", "x.jpg"}, "-o names one output file, but 2 inputs"},
        {{"-o", "x.jpg", "-d", "out"}, "give one of them, not both"},
        {{"a.bmp", "-"}, "standard input ('-') can only be the only input"},
        {{"-", "-"}, "only input"},
        {{"-", "-d", "out"}, "standard input has no file name"},
        {{"--count", "-d", "out", "a.bmp"}, "leave out -d"},
        {{"-d"}, "'-d' needs a value"},
        {{"--output-dir="}, "output folder is empty"},
        {{"--verbose=yes"}, "takes no value"},
        {{"-o"}, "'-o' needs a value"},
        {{"--output="}, "output path is empty"},
        {{"--count=1"}, "takes no value"},
        {{"--count", "-o", "x.jpg"}, "--count writes no output"},
        {{"--chart-size", "0x5"}, "WIDTHxHEIGHT"},
        {{"--chart-size", "64"}, "WIDTHxHEIGHT"},
        {{"--chart-size", "65536x2"}, "WIDTHxHEIGHT"},
        {{"--chart-size", "64x48", "in.bmp"}, "built-in chart only"},
        {{"-c", "a.bmp", "b.bmp"}, "-c writes one JPEG to standard output, but 2 inputs"},
        {{"-c", "-o", "x.jpg", "a.bmp"}, "-c writes the JPEG to standard output and -o"},
        {{"--stdout", "-d", "out", "a.bmp"}, "-c writes the JPEG to standard output and -d"},
        {{"-c", "--count", "a.bmp"}, "--count writes no output; leave out -c"},
        {{"--stdout=yes"}, "takes no value"},
        {{"-f", "-n", "a.bmp"}, "give one of them, not both"},
        {{"--no-clobber", "a.bmp", "--force"}, "give one of them, not both"},
        {{"--count", "-f", "a.bmp"}, "--count writes no output; leave out -f"},
        {{"a.bmp", "--no-clobber", "--count"}, "--count writes no output; leave out -n"},
    };
    for (const Case& testCase : cases) {
        // What a refused parse leaves in this object is not checked, so callers should not rely on
        // it.
        CommandLine commandLine;
        std::string error;
        EXPECT_FALSE(Parse(testCase.arguments, commandLine, error)) << testCase.expectedWords;
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos) << error;
    }
}

// cjpeg's words, in every abbreviation cjpeg accepts, never reach the short
// options: "-optimize" would be -o "ptimize", "-debug" -d "ebug", "-dct" -d
// "ct". Each is refused, naming what this tool uses where it has the feature.
TEST(CommandLine, CjpegWordsAreRefusedNamingThisToolsOption) {
    struct Case {
        std::vector<std::string_view> arguments;
        const char* expectedWords;
    };
    // A word is recognised when the argument is a beginning of it: "-de" is -debug, but "-dest" in
    // the earlier table is not, and stays -d "est". Where a beginning fits two words, one must
    // win: "-ve" names -verbose rather than -version, and "-re" names -restart while "-rep" names
    // -report. The single letters -o, -d, -q, -s and -v remain this tool's own options. Advice
    // about a value repeats the argument that follows, as in "use -q 75", or says N when there is
    // none.
    const Case cases[] = {
        {{"-optimize", "a.bmp"}, "'-optimize' is cjpeg's -optimize: quarnel-encode writes the "
                                 "standard Huffman tables only"},
        {{"-opt", "a.bmp"}, "is cjpeg's -optimize"},
        {{"-op", "a.bmp"}, "is cjpeg's -optimize"},
        {{"-optimise", "a.bmp"}, "is cjpeg's -optimise"},
        {{"-debug", "a.bmp"}, "'-debug' is cjpeg's -debug: use -v or --verbose"},
        {{"-de", "a.bmp"}, "use -v or --verbose"},
        {{"-verbose", "a.bmp"}, "is cjpeg's -verbose: use -v or --verbose"},
        {{"-ve", "a.bmp"}, "is cjpeg's -verbose"},
        {{"-version"}, "is cjpeg's -version: use --version"},
        {{"-dct", "int", "a.bmp"}, "is cjpeg's -dct: quarnel-encode has one accurate integer DCT"},
        {{"-dc", "a.bmp"}, "is cjpeg's -dct"},
        {{"-quality", "90", "a.bmp"}, "'-quality' is cjpeg's -quality: use -q 90 or --quality 90"},
        {{"-qual", "75"}, "use -q 75 or --quality 75"},
        {{"a.bmp", "-quality"}, "use -q N or --quality N"},
        {{"-outfile", "x.jpg", "a.bmp"}, "use -o x.jpg or --output x.jpg"},
        {{"-outf", "x.jpg"}, "is cjpeg's -outfile"},
        {{"-grayscale", "a.bmp"}, "no grey output from colour input"},
        {{"-gr", "a.bmp"}, "is cjpeg's -grayscale"},
        {{"-greyscale", "a.bmp"}, "is cjpeg's -greyscale"},
        {{"-rgb", "a.bmp"}, "YCbCr (JFIF) colour only"},
        {{"-progressive", "a.bmp"}, "baseline JPEG only"},
        {{"-p", "a.bmp"}, "is cjpeg's -progressive"},
        {{"-arithmetic", "a.bmp"}, "Huffman-coded baseline JPEG only"},
        {{"-a", "a.bmp"}, "is cjpeg's -arithmetic"},
        {{"-baseline", "a.bmp"}, "always writes baseline JPEG"},
        {{"-b", "a.bmp"}, "is cjpeg's -baseline"},
        {{"-targa", "a.tga"}, "not Targa"},
        {{"-t", "a.tga"}, "is cjpeg's -targa"},
        {{"-icc", "p.icc", "a.bmp"}, "embeds no ICC profile"},
        {{"-i", "p.icc"}, "is cjpeg's -icc"},
        {{"-restart", "1", "a.bmp"}, "is cjpeg's -restart: use --restart 1 (MCU rows; NB for MCUs)"},
        {{"-r", "1"}, "is cjpeg's -restart"},
        {{"-re", "1"}, "is cjpeg's -restart"},
        {{"-report", "a.bmp"}, "is cjpeg's -report: use -v or --verbose"},
        {{"-rep", "a.bmp"}, "is cjpeg's -report"},
        {{"-smooth", "10", "a.bmp"}, "no smoothing"},
        {{"-sm", "10"}, "is cjpeg's -smooth"},
        {{"-maxmemory", "1000", "a.bmp"}, "memory stays flat"},
        {{"-max", "1000"}, "is cjpeg's -maxmemory"},
        {{"-memdst", "a.bmp"}, "use --count"},
        {{"-me", "a.bmp"}, "is cjpeg's -memdst"},
        {{"-strict", "a.bmp"}, "never errors"},
        {{"-st", "a.bmp"}, "is cjpeg's -strict"},
        {{"-qtables", "t.txt", "a.bmp"}, "standard quantization tables"},
        {{"-qt", "t.txt"}, "is cjpeg's -qtables"},
        {{"-qslots", "0", "a.bmp"}, "standard quantization tables"},
        {{"-qs", "0"}, "is cjpeg's -qslots"},
        {{"-sample", "2x2", "a.bmp"}, "use -s 420, -s 422 or -s 444 (--sampling)"},
        {{"-sa", "2x2"}, "is cjpeg's -sample"},
        {{"-scans", "s.txt", "a.bmp"}, "one baseline scan"},
        {{"-scan", "s.txt"}, "is cjpeg's -scans"},
    };
    for (const Case& testCase : cases) {
        CommandLine commandLine;
        std::string error;
        EXPECT_FALSE(Parse(testCase.arguments, commandLine, error)) << testCase.expectedWords;
        // Many rows share the same expected words, so the argument is printed too, to tell which
        // row failed.
        EXPECT_NE(error.find(testCase.expectedWords), std::string::npos)
            << testCase.arguments.front() << ": " << error;
    }
}

}  // namespace
