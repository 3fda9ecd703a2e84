/*
 * Runs RunRemoval as a whole against the fake platform and checks what it leaves behind: the
 * transcript, the order of events, standard error and the exit code. A test first fills the shared
 * fake state with queues, child results and a package listing, then starts the run, then compares.
 * The transcript is matched as one exact string, so a missing, extra or reordered line fails the
 * test. The parameterized suites at the end cover a system directory that cannot be found or
 * entered, and queue names that must not reach a command line.
 */
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "removal_run.h"

namespace {

using fake::StringValue;

const std::string kTarget = "Brinmoor ZT480W PCL";
const std::string kDeleteQueue = "rundll32 printui.dll,PrintUIEntry /dl /n ";
const std::string kDeleteDriver = "rundll32 printui.dll,PrintUIEntry /dd /m ";
// Built from the two constants above it, so it has to stay below them: globals of one source file
// are initialized in the order they are written.
const std::string kDriverCommand = kDeleteDriver + "\"" + kTarget + "\"";
// A target package block of a code page 936 listing: published name, class
// line ("类:", 21 blanks, "打印机"), provider and version.
const std::string kPackageBlock =
    "oem12.inf\n\xC0\xE0:                     \xB4\xF2\xD3\xA1\xBB\xFA\nBrinmoor 418.507";

// Puts the name between quotes as it is, without escaping: Lab gives a command ending in /n "Lab".
// The tests use it both to register a child and to build the expected transcript.
std::string QueueCommand(const std::string& name) {
    return kDeleteQueue + "\"" + name + "\"";
}

class RemovalRun : public ::testing::Test {
protected:
    // The fake state outlives a single test, so it is reset first; otherwise queues and child
    // results of an earlier test would show up in the next one.
    void SetUp() override {
        fake::Reset();
        fake::State().listing = "";  // phase 4 finds nothing unless a test says so
    }
    // The queue uses the target driver, which is what makes the run pick it up. Deletions are
    // expected in the order of these calls.
    void AddTargetQueue(const std::string& name) {
        fake::State().queues.push_back({name, StringValue(kTarget)});
    }
    // The key is the complete command text, quotes included. A command with no entry here prints
    // nothing and exits with 0, which several tests rely on.
    void Child(const std::string& command, const std::string& output, int exitCode) {
        fake::State().children[command] = {output, exitCode};
    }
};

TEST_F(RemovalRun, EchoesCommandThenChildOutputThenExitCodeForQueuesAndDriver) {
    AddTargetQueue("Front Desk");
    AddTargetQueue("Lab, 2nd floor");
    AddTargetQueue("Back Office");
    Child(QueueCommand("Front Desk"), "queue 1 gone\n", 0);
    Child(QueueCommand("Lab, 2nd floor"), "queue 2 gone\n", 0);
    // With no child output, the exit code line follows the echoed command directly.
    Child(QueueCommand("Back Office"), "", 0);
    Child(kDriverCommand, "driver gone\n", 0);

    EXPECT_EQ(tidewell::RunRemoval(), 0);

    EXPECT_EQ(fake::State().transcript,
              QueueCommand("Front Desk") + "\nqueue 1 gone\n0\n" +
              QueueCommand("Lab, 2nd floor") + "\nqueue 2 gone\n0\n" +
              QueueCommand("Back Office") + "\n0\n" +
              kDriverCommand + "\ndriver gone\n0\n");
}

TEST_F(RemovalRun, FailedQueueDeletionIsEchoedAndTheDriverDeletionStillFollows) {
    AddTargetQueue("Jammed");
    AddTargetQueue("Fine");
    // Positive and negative codes are both echoed as signed decimals, and neither changes the exit
    // code of the run itself.
    Child(QueueCommand("Jammed"), "", 1801);
    Child(QueueCommand("Fine"), "", -3);
    Child(kDriverCommand, "", -1);  // no interpreter could be started

    EXPECT_EQ(tidewell::RunRemoval(), 0);

    EXPECT_EQ(fake::State().transcript, QueueCommand("Jammed") + "\n1801\n" +
                                        QueueCommand("Fine") + "\n-3\n" +
                                        kDriverCommand + "\n-1\n");
}

TEST_F(RemovalRun, NoQueueFoundStartsNoDeletionAndPrintsOnlyThePackagePhase) {
    fake::State().queues = {{"Other", StringValue("Generic PCL")}};
    EXPECT_EQ(tidewell::RunRemoval(), 0);
    EXPECT_EQ(fake::State().transcript, "");
    // The events also show that the driver deletion is left out when no queue uses the target
    // driver.
    EXPECT_EQ(fake::State().events, (std::vector<std::string>{"pipe-open:pnputil -e", "pipe-close"}));
}

TEST_F(RemovalRun, ThePackagePhaseRunsLastAndOnItsOwn) {
    AddTargetQueue("Q");
    // The attempt to open the pipe is still recorded, but no pipe-close follows it, so the attempt
    // is the last event.
    fake::State().pipeStarts = false;
    tidewell::RunRemoval();
    EXPECT_EQ(fake::State().events,
              (std::vector<std::string>{"run:" + QueueCommand("Q"), "run:" + kDriverCommand,
                                        "pipe-open:pnputil -e"}));
}

// cmd.exe looks for a bare "rundll32" or "pnputil" in the current directory
// before PATH, and Tidewell is started elevated from wherever it was unpacked:
// every command must run from the system directory, whichever path it has.
TEST_F(RemovalRun, PlantedProgramsInTheStartFolderAreOutOfReachEveryCommandRunsInTheSystemDirectory) {
    // Differs from the usual C:\Windows\system32, so a path fixed in the program would fail the
    // directory check below.
    fake::State().systemDirectory = "D:\\WINNT\\System32";
    AddTargetQueue("Front Desk");
    fake::State().listing = "PnP\n\n" + kPackageBlock + "\n\n";
    Child(QueueCommand("Front Desk"), "queue gone\n", 0);

    EXPECT_EQ(tidewell::RunRemoval(), 0);

    const fake::Platform& state = fake::State();
    EXPECT_EQ(state.transcript,
              QueueCommand("Front Desk") + "\nqueue gone\n0\n" + kDriverCommand + "\n0\n" +
              "oem12.inf\n" + kPackageBlock + "\npnputil -d oem12.inf\n0\n");
    // Two deletions, the listing pipe and the package deletion.
    EXPECT_EQ(state.commandDirectories, std::vector<std::string>(4, "D:\\WINNT\\System32"));
    EXPECT_EQ(state.errorOutput, "");
}

struct DirectoryFailure {
    const char* label;
    // For both error fields, 0 lets the call succeed and any other value is the error it fails
    // with.
    long getSystemDirectoryError;
    long setCurrentDirectoryError;
    std::string message;
};

// GoogleTest calls this to show the parameter by its label in its output.
void PrintTo(const DirectoryFailure& failure, std::ostream* out) {
    *out << failure.label;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SystemDirectoryFailure : public RemovalRun,
                               public ::testing::WithParamInterface<DirectoryFailure> {};

// Better no run than commands started from an untrusted folder: nothing is
// read, nothing is run, one line says why, and the exit code is not success.
TEST_P(SystemDirectoryFailure, NoCommandRunsOneLineGoesToStandardErrorAndTheExitCodeIsOne) {
    // There is a queue and a package to delete, so the empty transcript below means the run
    // stopped, not that it had nothing to do.
    AddTargetQueue("Front Desk");
    fake::State().listing = "PnP\n\n" + kPackageBlock + "\n\n";
    fake::State().getSystemDirectoryError = GetParam().getSystemDirectoryError;
    fake::State().setCurrentDirectoryError = GetParam().setCurrentDirectoryError;

    EXPECT_EQ(tidewell::RunRemoval(), 1);

    const fake::Platform& state = fake::State();
    EXPECT_EQ(state.errorOutput, GetParam().message);
    EXPECT_EQ(state.transcript, "");
    EXPECT_TRUE(state.events.empty());
    // The registry is not opened either: the directory is settled before the queue scan starts.
    EXPECT_TRUE(state.openedPaths.empty());
    EXPECT_EQ(state.currentDirectory, fake::kStartFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Directory, SystemDirectoryFailure,
    ::testing::Values(
        DirectoryFailure{"SystemDirectoryUnknown", 8, 0,
                         "Tidewell: cannot find the Windows system directory (error 8); "
                         "nothing was run\n"},
        DirectoryFailure{"SystemDirectoryCannotBeEntered", 0, 5,
                         "Tidewell: cannot make the system directory C:\\Windows\\system32 the "
                         "current directory (error 5); nothing was run\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

struct QueueNameCase {
    const char* label;
    std::string name;
    bool deleted;
};

void PrintTo(const QueueNameCase& nameCase, std::ostream* out) {
    *out << nameCase.label;
}

class QueueNameSafety : public RemovalRun, public ::testing::WithParamInterface<QueueNameCase> {};

// cmd.exe ends quoted text at '"' and expands %VAR% and !VAR! inside quotes:
// such names must never reach a command line. The others go through unchanged.
TEST_P(QueueNameSafety, UnsafeNamesAreSkippedSilentlyAndTheOthersStillDeleted) {
    // A neighbour on each side shows that a skipped name ends neither the scan nor the deletions
    // after it.
    AddTargetQueue("Before");
    AddTargetQueue(GetParam().name);
    AddTargetQueue("After");
    tidewell::RunRemoval();

    std::string expected = QueueCommand("Before") + "\n0\n";
    if (GetParam().deleted) {
        expected += QueueCommand(GetParam().name) + "\n0\n";
    }
    expected += QueueCommand("After") + "\n0\n" + kDriverCommand + "\n0\n";
    EXPECT_EQ(fake::State().transcript, expected);
    if (!GetParam().deleted) {
        // Looks at the commands actually started, not just at those echoed in the transcript.
        for (const std::string& command : fake::State().commandsRun) {
            EXPECT_EQ(command.find(GetParam().name), std::string::npos) << command;
        }
    }
}

// The ControlByte literal is split because a hex escape takes in every hex digit after it: "\x01b"
// would be the single byte 0x1B.
INSTANTIATE_TEST_SUITE_P(
    Names, QueueNameSafety,
    ::testing::Values(QueueNameCase{"DoubleQuote", "a\" & calc & \"", false},
                      QueueNameCase{"PercentExpansion", "x%CMDCMDLINE%&calc&", false},
                      QueueNameCase{"LonePercent", "100% duty", false},
                      QueueNameCase{"DelayedExpansion", "x!PATH!&calc&", false},
                      QueueNameCase{"LineFeed", std::string("a\nb"), false},
                      QueueNameCase{"Tab", std::string("a\tb"), false},
                      QueueNameCase{"ControlByte", std::string("a\x01" "b"), false},
                      QueueNameCase{"BlanksAndCommas", "Floor 2, Room 7", true},
                      QueueNameCase{"AmpersandAndCaretInsideQuotes", "R&D ^ Sales", true},
                      QueueNameCase{"Code page 936 bytes", "\xB4\xF2\xD3\xA1\xBB\xFA 1", true}),
    [](const auto& testInfo) {
        // GoogleTest allows no blanks in test names, so "Code page 936 bytes" becomes
        // "Codepage936bytes".
        std::string name = testInfo.param.label;
        std::erase(name, ' ');
        return name;
    });

}  // namespace
