// Where outputs go, and the conflicts that must stop a run before it writes anything.
#include "output/output_naming.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "test_directory.h"

namespace {

namespace fs = std::filesystem;

// Checks output planning through calls that take inputs and options and give back a path, or a
// list of jobs beside a list of problems. The first table pins the name derived from one input.
// WithInputs then builds the command lines that the later tests pass to PlanEncodeJobs, which
// either returns true with the jobs filled in or returns false with a line for each conflict.
// Problem lines are matched by fragment and by count, so an extra report for one clash fails as
// well. The last two tests create real links and files, because there the names alone do not show
// the clash.
TEST(OutputNaming, DefaultOutputReplacesTheExtensionBesideTheInputOrInTheFolder) {
    struct Case {
        const char* input;
        const char* directory;
        const char* expected;
    };
    // A dot starts an extension only within the last path component and not as its first
    // character: dir.v2/page just gains .jpg, and .hidden keeps its whole name. Of several
    // extensions the last one goes, so page.1.ppm becomes page.1.jpg. A given folder replaces the
    // input's own folders, with or without a trailing slash. A dash stays a dash, and an empty
    // input takes a fixed name.
    const Case cases[] = {
        {"scan.bmp", "", "scan.jpg"},
        {"dir/page.1.ppm", "", "dir/page.1.jpg"},
        {"dir.v2/page", "", "dir.v2/page.jpg"},
        {".hidden", "", ".hidden.jpg"},
        {"dir/.hidden", "", "dir/.hidden.jpg"},
        {"-", "", "-"},
        {"", "", "quarnel-chart.jpg"},
        {"photos/2024/scan.bmp", "out", "out/scan.jpg"},
        {"scan.bmp", "out/", "out/scan.jpg"},
        {"dir.v2/page", "/tmp/out", "/tmp/out/page.jpg"},
        {"a/.hidden", "out", "out/.hidden.jpg"},
        {"", "out", "out/quarnel-chart.jpg"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(DefaultOutputPath(testCase.input, testCase.directory), testCase.expected)
            << "'" << testCase.input << "' with -d '" << testCase.directory << "'";
    }
}

// Sets just the three fields these tests vary and leaves the others at the defaults of
// CommandLine. An empty folder or output path stands for an option that was not given.
CommandLine WithInputs(std::vector<std::string> inputs, std::string outputDirectory = "",
                       std::string outputPath = "") {
    CommandLine commandLine;
    commandLine.inputPaths = std::move(inputs);
    commandLine.outputDirectory = std::move(outputDirectory);
    commandLine.outputPath = std::move(outputPath);
    return commandLine;
}

TEST(OutputNaming, JobsKeepTheInputOrderAndTheirOutputs) {
    struct Case {
        CommandLine commandLine;
        std::vector<std::string> outputs;
    };
    // With countOnly set, both jobs keep their input but have an empty output path. The flag is
    // set ahead of the table because WithInputs has no parameter for it.
    CommandLine counting = WithInputs({"a.bmp", "b.bmp"});
    counting.countOnly = true;
    const Case cases[] = {
        {WithInputs({}), {"quarnel-chart.jpg"}},
        {WithInputs({"a.bmp", "sub/b.ppm", "c"}), {"a.jpg", "sub/b.jpg", "c.jpg"}},
        // The same name in different folders is no conflict beside the inputs.
        {WithInputs({"x/a.bmp", "y/a.bmp"}), {"x/a.jpg", "y/a.jpg"}},
        {WithInputs({"x/a.bmp", "y/b.bmp"}, "out"), {"out/a.jpg", "out/b.jpg"}},
        {WithInputs({"in.bmp"}, "", "other.jpg"), {"other.jpg"}},
        {WithInputs({"-"}), {"-"}},
        {counting, {"", ""}},
    };
    for (const Case& testCase : cases) {
        std::vector<EncodeJob> jobs;
        std::vector<std::string> problems;
        ASSERT_TRUE(PlanEncodeJobs(testCase.commandLine, jobs, problems))
            << (problems.empty() ? "" : problems.front());
        // The loop below indexes testCase.outputs by job, so a different count has to end the test
        // here.
        ASSERT_EQ(jobs.size(), testCase.outputs.size());
        for (size_t index = 0; index < jobs.size(); ++index) {
            const std::vector<std::string>& inputs = testCase.commandLine.inputPaths;
            // An empty input list still plans one job, whose input path is empty. There is no
            // inputs[0] to compare with in that case.
            EXPECT_EQ(jobs[index].inputPath, inputs.empty() ? "" : inputs[index]);
            EXPECT_EQ(jobs[index].outputPath, testCase.outputs[index]);
        }
    }
}

TEST(OutputNaming, ConflictsAreEachReportedOnce) {
    struct Case {
        CommandLine commandLine;
        std::vector<std::string> problems;  // words of each expected line, in order
    };
    // A clash that fits two descriptions gets one line. Both p.pgm and p.jpg lead to p.jpg, yet
    // the shared output is not a third problem, and a.bmp with ./a.bmp is one input given twice,
    // not also a shared output. The test does not create the folder nowhere, so a path through it
    // has to match without that folder.
    const Case cases[] = {
        {WithInputs({"a.bmp", "a.ppm"}), {"'a.bmp' and 'a.ppm' would both be written to 'a.jpg'"}},
        // Two spellings of one folder.
        {WithInputs({"a.bmp", "./a.ppm"}), {"'a.bmp' and './a.ppm' would both be written"}},
        {WithInputs({"a.bmp", "nowhere/../a.ppm"}), {"would both be written"}},
        {WithInputs({"x/a.bmp", "y/a.ppm", "z/b.pgm"}, "out"),
         {"'x/a.bmp' and 'y/a.ppm' would both be written to 'out/a.jpg'"}},
        {WithInputs({"a.bmp", "b.bmp", "./a.bmp"}), {"'./a.bmp' is given twice (also as 'a.bmp')"}},
        {WithInputs({"photo.jpg"}), {"'photo.jpg' for 'photo.jpg' is the input itself"}},
        {WithInputs({"in.bmp"}, "", "./in.bmp"), {"is the input itself"}},
        {WithInputs({"out/a.jpg"}, "out"), {"is the input itself"}},
        {WithInputs({"p.pgm", "p.jpg"}),
         {"the output 'p.jpg' for 'p.pgm' would overwrite the input 'p.jpg'",
          "'p.jpg' for 'p.jpg' is the input itself"}},
        {WithInputs({"a.bmp", "a.ppm", "b.bmp", "b.pgm"}),
         {"'a.bmp' and 'a.ppm'", "'b.bmp' and 'b.pgm'"}},
    };
    for (const Case& testCase : cases) {
        std::vector<EncodeJob> jobs;
        std::vector<std::string> problems;
        EXPECT_FALSE(PlanEncodeJobs(testCase.commandLine, jobs, problems));
        // This count is what catches a clash reported twice, and it keeps the index into
        // testCase.problems in range.
        ASSERT_EQ(problems.size(), testCase.problems.size())
            << (problems.empty() ? testCase.problems.front() : problems.front());
        for (size_t index = 0; index < problems.size(); ++index) {
            EXPECT_NE(problems[index].find(testCase.problems[index]), std::string::npos)
                << problems[index];
        }
    }
}

// A folder reached through a symbolic link is the same folder: comparing the names alone would
// let b.ppm's output replace a.bmp's.
TEST(OutputNaming, SymbolicLinksAreFollowed) {
    const fs::path directory = FreshTestDirectory();
    fs::create_directory(directory / "real");
    std::error_code error;
    // The overload with an error code returns on failure where the other would throw, so a system
    // that refuses links skips the test.
    fs::create_directory_symlink(directory / "real", directory / "link", error);
    if (error) {
        GTEST_SKIP() << "cannot create a symbolic link here: " << error.message();
    }
    // Neither input file is created; just the folder and the link to it exist. The outputs are
    // real/a.jpg and link/a.jpg, two names for one place.
    const CommandLine commandLine = WithInputs(
        {(directory / "real" / "a.bmp").string(), (directory / "link" / "a.ppm").string()});
    std::vector<EncodeJob> jobs;
    std::vector<std::string> problems;
    EXPECT_FALSE(PlanEncodeJobs(commandLine, jobs, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("would both be written"), std::string::npos) << problems[0];
}

// Files are compared as what they are: an output reached through a link that points nowhere yet
// is the file that link names, and standard input or output redirected from a file is that
// file. Either clash is refused before anything is written.
TEST(OutputNaming, OutputsAreComparedAsTheFilesTheyReach) {
    const fs::path directory = FreshTestDirectory();
    const fs::path input = directory / "in.bmp";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened again below.
    std::ofstream(input) << "BM";
    // A relative target is resolved from the link's own folder, so a.jpg leads to the b.jpg beside
    // it.
    fs::create_symlink("b.jpg", directory / "a.jpg");  // b.jpg does not exist yet
    std::FILE* inputStream = std::fopen(input.c_str(), "rb");
    // Append mode keeps the content of in.bmp, where mode "wb" would empty it on opening.
    std::FILE* outputStream = std::fopen((directory / "in.bmp").c_str(), "ab");
    ASSERT_NE(inputStream, nullptr);
    ASSERT_NE(outputStream, nullptr);
    struct Case {
        CommandLine commandLine;
        std::FILE* standardInput;
        std::FILE* standardOutput;
        const char* words;
    };
    // In the first case a.bmp would go to a.jpg, which leads to b.jpg, the output of b.bmp. The
    // other two pass a stream for the side given as a dash and null for the side that is a named
    // file.
    const Case cases[] = {
        {WithInputs({(directory / "a.bmp").string(), (directory / "b.bmp").string()}), nullptr,
         nullptr, "would both be written to"},
        {WithInputs({"-"}, "", input.string()), inputStream, nullptr,
         "for 'standard input' is the input itself"},
        {WithInputs({input.string()}, "", "-"), nullptr, outputStream,
         "the output standard output for"},
    };
    for (const Case& testCase : cases) {
        std::vector<EncodeJob> jobs;
        std::vector<std::string> problems;
        EXPECT_FALSE(PlanEncodeJobs(testCase.commandLine, jobs, problems, testCase.standardInput,
                                    testCase.standardOutput));
        ASSERT_EQ(problems.size(), 1u) << testCase.words;
        EXPECT_NE(problems[0].find(testCase.words), std::string::npos) << problems[0];
    }
    // Standard input from that file, written to another one, is no clash.
    std::vector<EncodeJob> jobs;
    std::vector<std::string> problems;
    EXPECT_TRUE(PlanEncodeJobs(WithInputs({"-"}, "", (directory / "out.jpg").string()), jobs,
                               problems, inputStream, nullptr))
        << problems.front();
    std::fclose(inputStream);
    std::fclose(outputStream);
    // Planning must leave the link dangling: opening a.jpg for writing would have created b.jpg.
    EXPECT_FALSE(fs::exists(directory / "b.jpg"));
}

}  // namespace
