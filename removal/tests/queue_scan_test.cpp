/*
 * Runs ScanPrinterQueues against a fake registry and checks which queues it collects, how it calls
 * the registry and when it stops. A test fills fake::State(), calls Scan(), then compares the
 * fixture's two containers and the calls the fake recorded. The scan goes through the subkeys of
 * the printers key by index and reads the driver value of each name it gets, so errors can be
 * placed at either step: by index for the enumeration, by queue name for the value. The state is
 * global and is reset before a test fills it.
 */
#include <gtest/gtest.h>

#include <map>

#include "fake_platform.h"
#include "platform.h"
#include "queue_scan.h"

namespace {

using fake::Queue;
using fake::RegistryValue;
using fake::StringValue;
using tidewell::ScanPrinterQueues;

// The name has 19 characters, 20 bytes with its closing NUL; the size cases below are reckoned
// from this length.
const std::string kTarget = "Brinmoor ZT480W PCL";
// Written out in the doubles, not taken from the code: a typo in the code's
// constant must fail.
const std::string kPrintersKey = fake::kPrintersKey;

class QueueScan : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    void Scan() { ScanPrinterQueues(queueList, driverSet); }

    std::vector<std::string> queueList;
    // Being a set, it holds a driver used by several queues once.
    std::set<std::string> driverSet;
};

struct ScanCase {
    const char* name;
    std::vector<Queue> queues;
    std::vector<std::string> expectedQueues;
};

void PrintTo(const ScanCase& scanCase, std::ostream* out) {
    *out << scanCase.name;
}

// QueueScan already derives from testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class QueueScanCases : public QueueScan, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(QueueScanCases, CollectsExactlyTheQueuesOfTheTargetDriver) {
    fake::State().queues = GetParam().queues;
    Scan();
    EXPECT_EQ(queueList, GetParam().expectedQueues);
    if (GetParam().expectedQueues.empty()) {
        EXPECT_TRUE(driverSet.empty());
    } else {
        EXPECT_EQ(driverSet, std::set<std::string>{kTarget});
    }
}

// With the closing NUL, 49 characters fill the 50-byte value buffer exactly and 50 characters need
// one byte more.
const std::string k49ByteName(49, 'D');
const std::string k50ByteName(50, 'D');

// The result keeps the registry's order, not the alphabet's: Zeta stays before Alpha. Names are
// compared byte for byte, so another letter case, a trailing blank or just the beginning of the
// target's name leaves a queue out.
INSTANTIATE_TEST_SUITE_P(
    Registry, QueueScanCases,
    ::testing::Values(
        ScanCase{"NoQueueUsesTheTarget",
                 {{"Office", StringValue("Generic PCL")}, {"Lab", StringValue("Other")}},
                 {}},
        ScanCase{"TwoTargetsInRegistryOrder",
                 {{"Zeta", StringValue(kTarget)},
                  {"Other", StringValue("Generic")},
                  {"Alpha", StringValue(kTarget)}},
                 {"Zeta", "Alpha"}},
        ScanCase{"TargetAtIndexZero", {{"First", StringValue(kTarget)}}, {"First"}},
        ScanCase{"OtherLetterCaseOrTrailingBlankIsNotTheTarget",
                 {{"Lower", StringValue("brinmoor zt480w pcl")},
                  {"Blank", StringValue(kTarget + " ")},
                  {"Prefix", StringValue("Brinmoor ZT480W")},
                  {"Exact", StringValue(kTarget)}},
                 {"Exact"}},
        ScanCase{"NamesWithBlanksCommasAndAnsiBytesAreKeptAsTheyAre",
                 {{"Floor 2, Room \xB4\xF2", StringValue(kTarget)}},
                 {"Floor 2, Room \xB4\xF2"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct DriverValueCase {
    const char* label;
    std::optional<RegistryValue> value;  // "Printer Driver" of the queue between two target queues
    long readError;  // what reading it returns; 0: the read itself does not fail
    bool collected;
};

void PrintTo(const DriverValueCase& valueCase, std::ostream* out) {
    *out << valueCase.label;
}

class DriverValues : public QueueScan, public ::testing::WithParamInterface<DriverValueCase> {};

// The queue between two target queues is collected only when its value reads
// back, through RRF_RT_REG_SZ into 50 bytes, as exactly the target name.
// Whatever it holds, the queues around it are still read and nothing is printed.
TEST_P(DriverValues, OnlyAStringThatReadsBackAsTheTargetIsCollected) {
    // The read for Before puts the target's name into the result. If a failed read for Odd left
    // that text to be compared again, Odd would be collected wrongly; After shows that the scan
    // goes on.
    fake::State().queues = {{"Before", StringValue(kTarget)},
                            {"Odd", GetParam().value},
                            {"After", StringValue(kTarget)}};
    if (GetParam().readError != 0) {
        fake::State().valueErrors["Odd"] = GetParam().readError;
    }
    Scan();
    const std::vector<std::string> expected =
        GetParam().collected ? std::vector<std::string>{"Before", "Odd", "After"}
                             : std::vector<std::string>{"Before", "After"};
    EXPECT_EQ(queueList, expected);
    EXPECT_EQ(driverSet, std::set<std::string>{kTarget});
    EXPECT_EQ(fake::State().transcript, "");
    EXPECT_EQ(fake::State().errorOutput, "");
}

// The limit counts all bytes of the value, not just the text before the first NUL. The target and
// its NUL take 20; 30 more characters and a NUL make 51, too many, while 29 and a NUL make exactly
// 50, and the comparison then ends at the first NUL. The binary and multi-string values hold the
// name too and are refused for their type. The 49-character string fits but is a different name.
INSTANTIATE_TEST_SUITE_P(
    WrongTypeOrSize, DriverValues,
    ::testing::Values(
        DriverValueCase{"Dword", RegistryValue{fake::kRegDword, std::string("\x13\0\0\0", 4)}, 0,
                        false},
        DriverValueCase{"BinaryHoldingTheName", RegistryValue{fake::kRegBinary, kTarget + '\0'}, 0,
                        false},
        DriverValueCase{"MultiString", RegistryValue{fake::kRegMultiSz, kTarget + '\0' + '\0'}, 0,
                        false},
        DriverValueCase{"EmptyString", StringValue(""), 0, false},
        DriverValueCase{"FortyNineCharacters", StringValue(k49ByteName), 0, false},
        DriverValueCase{"FiftyCharacters", StringValue(k50ByteName), 0, false},
        DriverValueCase{"FourKilobytes", StringValue(std::string(4096, 'B')), 0, false},
        // The NUL after the name ends it; a string's own closing NUL counts in its size.
        DriverValueCase{"TargetThenBytesPastFiftyInAll",
                        RegistryValue{fake::kRegSz, kTarget + '\0' + std::string(30, 'x') + '\0'},
                        0, false},
        DriverValueCase{"TargetThenBytesWithinFifty",
                        RegistryValue{fake::kRegSz, kTarget + '\0' + std::string(29, 'x') + '\0'},
                        0, true},
        // Read without RRF_NOEXPAND, a REG_EXPAND_SZ comes back expanded as REG_SZ,
        // which RRF_RT_REG_SZ admits.
        DriverValueCase{"ExpandableStringReadAsString",
                        RegistryValue{fake::kRegExpandSz, kTarget + '\0'}, 0, true},
        DriverValueCase{"ReadDenied", StringValue(kTarget), fake::kErrorAccessDenied, false},
        DriverValueCase{"NoValue", std::nullopt, 0, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(QueueScan, OpensThePrintersKeyWithFullAccessAndClosesIt) {
    fake::State().queues = {{"A", StringValue(kTarget)}};
    Scan();
    const fake::Platform& state = fake::State();
    EXPECT_EQ(state.openedPaths, std::vector<std::string>{kPrintersKey});
    EXPECT_EQ(state.openOptions, std::vector<std::uint32_t>{0});
    EXPECT_EQ(state.openAccess, std::vector<std::uint32_t>{0xF003F});
    // One close matches the one open, and the value reads leave no key open either.
    EXPECT_EQ(state.closeCalls, 1);
    EXPECT_EQ(state.keysOpen, 0);
}

TEST_F(QueueScan, ReadsEachValueThroughTheFullPathWithFreshSizes) {
    // The value that is too long comes first: RegGetValueA writes the needed size back into the
    // size variable, so without setting it to 50 again the next read would claim a buffer larger
    // than it is.
    fake::State().queues = {{"Long", StringValue(k50ByteName)},
                            {"Missing", std::nullopt},
                            {"Exact", StringValue(kTarget)}};
    Scan();
    const fake::Platform& state = fake::State();
    const std::string prefix = kPrintersKey + "\\";
    EXPECT_EQ(state.valueKeyPaths,
              (std::vector<std::string>{prefix + "Long", prefix + "Missing", prefix + "Exact"}));
    EXPECT_EQ(state.valueNames, std::vector<std::string>(3, "Printer Driver"));
    EXPECT_EQ(state.valueFlags, std::vector<std::uint32_t>(3, 2u));  // RRF_RT_REG_SZ
    // Three value reads go with four enumeration calls, the fourth finding the end. RegEnumKeyExA
    // writes the name's length back as well: without a reset, the call after "Long" would offer
    // room for 4 bytes and "Missing" would not fit.
    EXPECT_EQ(state.valueSizesIn, std::vector<std::uint32_t>(3, 50u));
    // Every enumeration step gets the whole 260-byte name buffer, the last included.
    EXPECT_EQ(state.enumNameLengthsIn, std::vector<std::uint32_t>(4, 260u));
}

TEST_F(QueueScan, PrintersKeyThatCannotBeOpenedLeavesBothResultsEmpty) {
    fake::State().openResult = fake::kErrorAccessDenied;
    // A matching queue exists, so the empty results below come from the failed open and not from
    // an empty registry.
    fake::State().queues = {{"A", StringValue(kTarget)}};
    Scan();
    EXPECT_TRUE(queueList.empty());
    EXPECT_TRUE(driverSet.empty());
    EXPECT_EQ(fake::State().closeCalls, 0);
    EXPECT_TRUE(fake::State().enumNameLengthsIn.empty());
}

struct EnumerationCase {
    const char* label;
    std::vector<Queue> queues;
    std::map<std::uint32_t, long> enumErrors;  // index -> result of RegEnumKeyExA
    std::vector<std::string> expectedQueues;
    // Includes the call that ends the scan: three queues without an injected error take four
    // calls.
    std::size_t expectedEnumerationCalls;
};

void PrintTo(const EnumerationCase& enumerationCase, std::ostream* out) {
    *out << enumerationCase.label;
}

class EnumerationResults : public QueueScan,
                           public ::testing::WithParamInterface<EnumerationCase> {};

// ERROR_MORE_DATA (234) passes over the one queue whose name does not fit, so
// a long name does not hide the queues after it; ERROR_NO_MORE_ITEMS (259) and
// every other error end the scan. Either way the printers key is closed.
TEST_P(EnumerationResults, MoreDataSkipsOneQueueAnyOtherResultEndsTheScan) {
    fake::State().queues = GetParam().queues;
    fake::State().enumErrors = GetParam().enumErrors;
    Scan();
    EXPECT_EQ(queueList, GetParam().expectedQueues);
    // One comparison covers both the number of calls and the full 260 bytes offered in each, also
    // after a skipped name.
    EXPECT_EQ(fake::State().enumNameLengthsIn,
              std::vector<std::uint32_t>(GetParam().expectedEnumerationCalls, 260u));
    EXPECT_EQ(fake::State().closeCalls, 1);
}

// 130 characters of 打印机 in code page 936: 260 bytes, one more than fits
// before the NUL; 129 of them and one ASCII letter make 259, which fit.
std::string Gbk(std::size_t characters) {
    std::string name;
    // The remainder picks one of three characters and twice the remainder is its byte offset: i =
    // 4 takes the two bytes at offset 2.
    for (std::size_t i = 0; i < characters; ++i) {
        name += std::string("\xB4\xF2\xD3\xA1\xBB\xFA").substr(2 * (i % 3), 2);
    }
    return name;
}
const std::string kGbk260 = Gbk(130);
const std::string kGbk259 = Gbk(129) + "Z";

// Skipping must still advance the index: with 234 at index 0, A is passed over, B is read at index
// 1 and a third call finds the end. Any other error at index 1 stops the scan after two calls; A
// stays collected, while B and whatever follows it are left out. The two long names in a row, of
// 260 and 300 bytes, show that one skip does not use up the tolerance for the next.
INSTANTIATE_TEST_SUITE_P(
    Registry, EnumerationResults,
    ::testing::Values(
        EnumerationCase{"NameOf260BytesIsSkippedAndTheNextQueueCollected",
                        {{"Before", StringValue(kTarget)},
                         {kGbk260, StringValue(kTarget)},
                         {"After", StringValue(kTarget)}},
                        {},
                        {"Before", "After"},
                        4},
        EnumerationCase{"NameOf259BytesIsCollected",
                        {{kGbk259, StringValue(kTarget)}, {"After", StringValue(kTarget)}},
                        {},
                        {kGbk259, "After"},
                        3},
        EnumerationCase{"SeveralLongNamesInARow",
                        {{kGbk260, StringValue(kTarget)},
                         {std::string(300, 'L'), StringValue(kTarget)},
                         {"After", StringValue(kTarget)}},
                        {},
                        {"After"},
                        4},
        EnumerationCase{"MoreDataReportedForAnIndexIsSkipped",
                        {{"A", StringValue(kTarget)}, {"B", StringValue(kTarget)}},
                        {{0, 234}},
                        {"B"},
                        3},
        EnumerationCase{"NoMoreItemsEndsTheScan",
                        {{"A", StringValue(kTarget)}, {"B", StringValue(kTarget)}},
                        {{1, 259}},
                        {"A"},
                        2},
        EnumerationCase{"AccessDeniedEndsTheScan",
                        {{"A", StringValue(kTarget)},
                         {"B", StringValue(kTarget)},
                         {"C", StringValue(kTarget)}},
                        {{1, fake::kErrorAccessDenied}},
                        {"A"},
                        2},
        EnumerationCase{"KeyDeletedErrorEndsTheScan",  // ERROR_KEY_DELETED
                        {{"A", StringValue(kTarget)},
                         {"B", StringValue(kTarget)},
                         {"C", StringValue(kTarget)}},
                        {{1, 1018}},
                        {"A"},
                        2}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(QueueScan, AppendsToTheCallersContainers) {
    // An entry that is there before the scan must survive it, with the new ones behind it, so the
    // scan may not clear the list.
    queueList = {"Earlier"};
    fake::State().queues = {{"A", StringValue(kTarget)}, {"B", StringValue(kTarget)}};
    Scan();
    EXPECT_EQ(queueList, (std::vector<std::string>{"Earlier", "A", "B"}));
    EXPECT_EQ(driverSet.size(), 1u);
}

}  // namespace
