// The removal run when its surroundings fail: a printers key that cannot be
// opened, a driver value that cannot be read, no command interpreter, a listing
// command that cannot start, a listing of megabytes or with a CTRL+Z in it,
// queues deleted by someone else while the scan runs. In every case the run goes on with what it
// has, prints nothing but its echo lines and exits with 0.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "removal_run.h"

namespace {

using fake::RegistryValue;
using fake::StringValue;

const std::string kTarget = "Brinmoor ZT480W PCL";
const std::string kDriverCommand = "rundll32 printui.dll,PrintUIEntry /dd /m \"" + kTarget + "\"";
const std::string kClassLine = "\xC0\xE0:                     \xB4\xF2\xD3\xA1\xBB\xFA";

std::string QueueCommand(const std::string& name) {
    return "rundll32 printui.dll,PrintUIEntry /dl /n \"" + name + "\"";
}

std::string PackageBlock(const std::string& publishedName, const std::string& version) {
    return "Published: " + publishedName + "\nProvider: Brinmoor\n" + kClassLine +
           "\nVersion: 03/14/2024 " + version;
}

const std::string kTargetBlock = PackageBlock("oem12.inf", "418.507");
const std::string kListing = "Microsoft PnP\n\n" + kTargetBlock + "\n\n";
const std::string kPackagePhase = "oem12.inf\n" + kTargetBlock + "\npnputil -d oem12.inf\n0\n";

class RemovalFaults : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        fake::State().listing = kListing;
    }
    static void AddQueue(const std::string& name, std::optional<RegistryValue> value) {
        fake::State().queues.push_back({name, std::move(value)});
    }
    static std::string Deleted(const std::string& command, int exitCode = 0) {
        return command + "\n" + std::to_string(exitCode) + "\n";
    }
};

TEST_F(RemovalFaults, PrintersKeyThatCannotBeOpenedLeavesOnlyThePackagePhase) {
    for (const long error : {fake::kErrorFileNotFound, fake::kErrorAccessDenied, 1018L}) {
        SetUp();
        AddQueue("Front Desk", StringValue(kTarget));
        fake::State().openResult = error;
        EXPECT_EQ(tidewell::RunRemoval(), 0);
        EXPECT_EQ(fake::State().transcript, kPackagePhase) << error;
        EXPECT_EQ(fake::State().closeCalls, 0) << error;
    }
}

// A queue whose driver value cannot be read does not stop the run: the queues
// around it, the driver and the package phase follow, nothing is reported and
// the exit code is 0. Which values are collected is the queue scan's table.
TEST_F(RemovalFaults, DriverValueThatCannotBeReadLeavesTheRunToGoOn) {
    AddQueue("Before", StringValue(kTarget));
    AddQueue("Denied", StringValue(kTarget));
    AddQueue("After", StringValue(kTarget));
    fake::State().valueErrors["Denied"] = fake::kErrorAccessDenied;
    EXPECT_EQ(tidewell::RunRemoval(), 0);
    EXPECT_EQ(fake::State().transcript, Deleted(QueueCommand("Before")) +
                                            Deleted(QueueCommand("After")) +
                                            Deleted(kDriverCommand) + kPackagePhase);
    EXPECT_EQ(fake::State().errorOutput, "");
}

TEST_F(RemovalFaults, WithoutACommandInterpreterEveryCommandEchoesMinusOneAndNoListingIsRead) {
    AddQueue("Front Desk", StringValue(kTarget));
    AddQueue("Lab", StringValue(kTarget));
    fake::State().interpreterStarts = false;
    EXPECT_EQ(tidewell::RunRemoval(), 0);
    EXPECT_EQ(fake::State().transcript, Deleted(QueueCommand("Front Desk"), -1) +
                                            Deleted(QueueCommand("Lab"), -1) +
                                            Deleted(kDriverCommand, -1));
    EXPECT_EQ(fake::State().events.back(), "pipe-open:pnputil -e");
}

TEST_F(RemovalFaults, ListingCommandThatCannotStartEndsTheRunAfterTheDeletions) {
    AddQueue("Front Desk", StringValue(kTarget));
    fake::State().pipeStarts = false;
    EXPECT_EQ(tidewell::RunRemoval(), 0);
    EXPECT_EQ(fake::State().transcript,
              Deleted(QueueCommand("Front Desk")) + Deleted(kDriverCommand));
}

// Several megabytes from the listing child: thousands of blocks, a line of a
// megabyte inside a target block, a megabyte without any line feed. Every
// target block is still found, and the pipe is read to its end in reads of at
// most 127 bytes.
TEST_F(RemovalFaults, ListingOfMegabytesIsParsedWhole) {
    const std::string hugeLine(1 << 20, 'w');
    const std::string first = PackageBlock("oem1.inf", "418.507");
    const std::string withHugeLine =
        PackageBlock("oem2.inf", "418.507") + "\nNote: " + hugeLine + "\nEnd";
    const std::string last = PackageBlock("oem3.inf", "418.507");
    std::string listing = "Microsoft PnP\n\n" + first + "\n\n";
    for (int i = 0; i < 40000; ++i) {
        listing +=
            PackageBlock("oem" + std::to_string(100 + i) + ".inf", i % 2 ? "418.506" : "1.0") +
            "\n\n";
    }
    listing += withHugeLine + "\n\n" + std::string(1 << 20, 'n') + "\n\n" + last + "\n\n" +
               PackageBlock("oem4.inf", "418.507") + "\n";
    ASSERT_GT(listing.size(), 5u << 20);
    fake::State().listing = listing;

    EXPECT_EQ(tidewell::RunRemoval(), 0);

    EXPECT_EQ(fake::State().transcript,
              "oem1.inf\n" + first + "\noem2.inf\n" + withHugeLine + "\noem3.inf\n" + last + "\n" +
                  Deleted("pnputil -d oem1.inf") + Deleted("pnputil -d oem2.inf") +
                  Deleted("pnputil -d oem3.inf"));
    // One read per started 127 bytes of every line, then the read that meets the end.
    size_t reads = 1;
    for (size_t lineStart = 0; lineStart < listing.size();) {
        const size_t feed = listing.find('\n', lineStart);
        const size_t lineEnd = feed == std::string::npos ? listing.size() : feed + 1;
        reads += (lineEnd - lineStart + 126) / 127;
        lineStart = lineEnd;
    }
    EXPECT_EQ(fake::State().readBufferSizes.size(), reads);
}

// The listing pipe is in text mode, where the C runtime reads CTRL+Z as the end
// of the file: blocks after one are never seen, and nothing else changes.
TEST_F(RemovalFaults, CtrlZEndsTheListing) {
    fake::State().listing = kListing + "x\x1Ay\n\n" + PackageBlock("oem7.inf", "418.507") + "\n\n";
    EXPECT_EQ(tidewell::RunRemoval(), 0);
    EXPECT_EQ(fake::State().transcript, kPackagePhase);
}

struct RemovalDuringScan {
    const char* label;
    std::uint32_t afterIndex;  // another process deletes a queue once this index is enumerated
    std::size_t position;      // the queue's position at that moment
    std::vector<std::string> collected;
};

void PrintTo(const RemovalDuringScan& removal, std::ostream* out) {
    *out << removal.label;
}

class QueueRemovedDuringScan : public RemovalFaults,
                               public ::testing::WithParamInterface<RemovalDuringScan> {};

// Registry indices shift down when a key is deleted, so a queue may be missed;
// the scan still ends, closes its key, and the run deletes what it found.
TEST_P(QueueRemovedDuringScan, RunGoesOnWithTheQueuesItSaw) {
    for (const char* name : {"A", "B", "C", "D"}) {
        AddQueue(name, StringValue(kTarget));
    }
    fake::State().removeAfterEnumeration[GetParam().afterIndex] = GetParam().position;
    EXPECT_EQ(tidewell::RunRemoval(), 0);
    std::string expected;
    for (const std::string& name : GetParam().collected) {
        expected += Deleted(QueueCommand(name));
    }
    expected += Deleted(kDriverCommand) + kPackagePhase;
    EXPECT_EQ(fake::State().transcript, expected);
    EXPECT_EQ(fake::State().closeCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Scan, QueueRemovedDuringScan,
                         ::testing::Values(
                             // B vanishes between its enumeration and its value read; C moves to
                             // index 1, already passed.
                             RemovalDuringScan{"TheQueueJustEnumerated", 1, 1, {"A", "D"}},
                             RemovalDuringScan{"AQueueNotYetReached", 0, 3, {"A", "B", "C"}},
                             // A goes after it was read; D moves to index 2, already passed.
                             RemovalDuringScan{"AQueueAlreadyRead", 2, 0, {"A", "B", "C"}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
