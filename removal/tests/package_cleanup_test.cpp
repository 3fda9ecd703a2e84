/*
 * Checks how a pnputil -e listing is cut into blocks at blank lines, which blocks count as the
 * target package, and what is then printed and deleted. The parser tests build listings from byte
 * strings and compare the two results of SelectTargetPackages, the lines to echo and the names to
 * delete. The end-to-end tests put a listing into fake::State(), call CleanupDriverPackages() and
 * compare the recorded transcript and events. That state is shared, so it is reset before a test
 * fills it.
 */
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "package_cleanup.h"

namespace {

using tidewell::SelectTargetPackages;

// Labels of a Simplified Chinese "pnputil -e" listing, in code page 936.
const std::string kTitle = "Microsoft PnP \xB9\xA4\xBE\xDF";                        // 工具
const std::string kPublishedLabel = "\xB7\xA2\xB2\xBC\xC3\xFB\xB3\xC6 :            "; // 发布名称
const std::string kProviderLabel =
    "\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xB0\xFC\xCC\xE1\xB9\xA9\xB3\xCC\xD0\xF2 :   ";   // 驱动程序包提供程序
// Unlike the labels above, this is a complete line with its value and its run of blanks: a case
// below with one blank fewer before the value must not match.
const std::string kClassLine =
    "\xC0\xE0:                     \xB4\xF2\xD3\xA1\xBB\xFA";                        // 类: 打印机
const std::string kMonitorClassLine =
    "\xC0\xE0:                     \xCF\xD4\xCA\xBE\xC6\xF7";                        // 类: 显示器
const std::string kVersionLabel =
    "\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xB0\xE6\xB1\xBE\xBA\xCD\xC8\xD5\xC6\xDA :   "; // 驱动程序版本和日期

// The date stands before the version, so the version's left neighbour is a blank. The last line
// has no line feed of its own; Listing adds it together with the blank line that closes the block.
std::string Block(const std::string& publishedName, const std::string& provider,
                  const std::string& classLine, const std::string& version) {
    return kPublishedLabel + publishedName + "\n" + kProviderLabel + provider + "\n" + classLine +
           "\n" + kVersionLabel + "03/14/2024 " + version + "\n" +
           "\xC7\xA9\xC3\xFB\xD5\xDF\xD0\xD5\xC3\xFB :          Microsoft Windows";
}

// Constants of one source file are initialised from top to bottom, so these must stay below the
// labels and class lines they are built from.
const std::string kTargetBlock12 = Block("oem12.inf", "Brinmoor", kClassLine, "418.507");
const std::string kTargetBlock7 = Block("oem7.inf", "Brinmoor", kClassLine, "418.507");
// This and the next two miss the target in one respect each: the version's last digit, the
// provider, the class.
const std::string kOtherVersion = Block("oem3.inf", "Brinmoor", kClassLine, "418.506");
const std::string kOtherProvider = Block("oem4.inf", "Contoso", kClassLine, "418.507");
const std::string kMonitor = Block("oem5.inf", "Brinmoor", kMonitorClassLine, "418.507");

std::string Listing(const std::vector<std::string>& blocks) {
    // The blank line after the title opens the first block. Two line feeds after a block close it,
    // the last one included.
    std::string listing = kTitle + "\n\n";
    for (const std::string& block : blocks) {
        listing += block + "\n\n";
    }
    return listing;
}

struct ListingCase {
    const char* name;
    std::string listing;
    std::vector<std::string> echoLines;
    // Holds just the usable names, so it can be shorter than the number of blocks echoed.
    std::vector<std::string> publishedNames;
};

// googletest finds this through the parameter's namespace; without it a failure would print the
// struct as raw bytes.
void PrintTo(const ListingCase& listingCase, std::ostream* out) {
    *out << listingCase.name;
}

class ListingCases : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingCases, SelectsTheTargetBlocksAndTheirPublishedNames) {
    std::vector<std::string> echoLines;
    std::vector<std::string> publishedNames;
    SelectTargetPackages(GetParam().listing, echoLines, publishedNames);
    EXPECT_EQ(echoLines, GetParam().echoLines);
    EXPECT_EQ(publishedNames, GetParam().publishedNames);
}

// Provider and version both stand here as whole tokens, so it is the English class line that keeps
// this block from being selected.
const std::string kEnglishBlock =
    "Published name :            oem12.inf\nDriver package provider :   Brinmoor\n"
    "Class :                     Printers\nDriver version and date :   03/14/2024 418.507";

// The first "oem" and the first ".inf" at a line end are both looked for from the start of the
// block. With setup.inf ahead of oem9.inf the end comes before the beginning, so there is no name.
// With "Brinmoor (oem)" ahead of oem2.inf the name would run over several lines and is refused. In
// both cases the block is still echoed, without a name line, and nothing is deleted. Provider and
// version need no labels: some selected blocks have them right behind the class text.
INSTANTIATE_TEST_SUITE_P(
    Listings, ListingCases,
    ::testing::Values(
        ListingCase{"OneTargetBlock", Listing({kOtherProvider, kTargetBlock12, kMonitor}),
                    {"oem12.inf", kTargetBlock12}, {"oem12.inf"}},
        ListingCase{"TwoTargetBlocksInListingOrder",
                    Listing({kTargetBlock12, kOtherVersion, kTargetBlock7}),
                    {"oem12.inf", kTargetBlock12, "oem7.inf", kTargetBlock7},
                    {"oem12.inf", "oem7.inf"}},
        ListingCase{"EnglishLabelsNeverMatch", "Microsoft PnP Utility\n\n" + kEnglishBlock + "\n\n",
                    {}, {}},
        ListingCase{"AnotherVersionIsIgnored", Listing({kOtherVersion}), {}, {}},
        ListingCase{"NoBlankLine", kTargetBlock12 + "\n", {}, {}},
        ListingCase{"OneBlankLineOnly", kTitle + "\n\n" + kTargetBlock12 + "\n", {}, {}},
        ListingCase{"TextBeforeTheFirstBlankLineIsNeverABlock",
                    kTargetBlock12 + "\n\n" + kOtherVersion + "\n\n", {}, {}},
        ListingCase{"LastBlockWithoutABlankLineAfterItIsNotExamined",
                    Listing({kTargetBlock7}) + kTargetBlock12 + "\n",
                    {"oem7.inf", kTargetBlock7}, {"oem7.inf"}},
        ListingCase{"ThirdLineFeedStartsTheNextBlock", kTitle + "\n\n\n" + kTargetBlock12 + "\n\n",
                    {"oem12.inf", "\n" + kTargetBlock12}, {"oem12.inf"}},
        ListingCase{"BlockWithoutOemIsEchoedButNothingDeleted",
                    Listing({Block("pkg12.inf", "Brinmoor", kClassLine, "418.507")}),
                    {Block("pkg12.inf", "Brinmoor", kClassLine, "418.507")}, {}},
        ListingCase{"InfWithoutLineEndIsNoName",
                    Listing({kPublishedLabel + "oem9.inf " + "\n" + kClassLine + " Brinmoor 418.507"}),
                    {kPublishedLabel + "oem9.inf \n" + kClassLine + " Brinmoor 418.507"}, {}},
        ListingCase{"InfBeforeOemIsNoName",
                    Listing({"setup.inf\n" + kPublishedLabel + "oem9.inf\n" + kClassLine +
                             " Brinmoor 418.507"}),
                    {"setup.inf\n" + kPublishedLabel + "oem9.inf\n" + kClassLine +
                     " Brinmoor 418.507"},
                    {}},
        ListingCase{"NameRunsFromTheFirstOemToTheFirstInfAtALineEnd",
                    Listing({kProviderLabel + "Brinmoor (oem)\n" + kClassLine + "\n418.507\n" +
                             kPublishedLabel + "oem2.inf\nend"}),
                    // "oem)\n...oem2" holds a line feed and blanks: not a usable name.
                    {kProviderLabel + "Brinmoor (oem)\n" + kClassLine + "\n418.507\n" +
                     kPublishedLabel + "oem2.inf\nend"},
                    {}},
        ListingCase{"ClassLineMustBeExact",
                    Listing({Block("oem12.inf", "Brinmoor",
                                   "\xC0\xE0:                    \xB4\xF2\xD3\xA1\xBB\xFA",
                                   "418.507")}),
                    {}, {}},
        ListingCase{"ProviderAndVersionAreCaseSensitive",
                    Listing({Block("oem12.inf", "BRINMOOR", kClassLine, "418.507")}), {}, {}},
        ListingCase{"UnsafePublishedNameIsNeitherEchoedNorDeleted",
                    Listing({Block("oem1&calc&.inf", "Brinmoor", kClassLine, "418.507"),
                             Block("oem 2.inf", "Brinmoor", kClassLine, "418.507"),
                             kTargetBlock7}),
                    {Block("oem1&calc&.inf", "Brinmoor", kClassLine, "418.507"),
                     Block("oem 2.inf", "Brinmoor", kClassLine, "418.507"), "oem7.inf",
                     kTargetBlock7},
                    {"oem7.inf"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct TokenCase {
    const char* name;
    std::string block;
    bool deleted;
};

void PrintTo(const TokenCase& tokenCase, std::ostream* out) {
    *out << tokenCase.name;
}

class WholeTokens : public ::testing::TestWithParam<TokenCase> {};

// Another vendor's printer package must never be deleted because "Brinmoor" or
// "418.507" appears inside a longer word or number of its provider or version.
TEST_P(WholeTokens, ProviderAndVersionCountOnlyAsWholeTokens) {
    std::vector<std::string> echoLines;
    std::vector<std::string> publishedNames;
    SelectTargetPackages(Listing({GetParam().block}), echoLines, publishedNames);
    if (GetParam().deleted) {
        EXPECT_EQ(echoLines, (std::vector<std::string>{"oem12.inf", GetParam().block}));
        EXPECT_EQ(publishedNames, std::vector<std::string>{"oem12.inf"});
    } else {
        EXPECT_TRUE(echoLines.empty());
        EXPECT_TRUE(publishedNames.empty());
    }
}

// Keeps the version valid, so that the provider alone decides the outcome.
TokenCase Provider(const char* name, const std::string& provider, bool deleted) {
    return {name, Block("oem12.inf", provider, kClassLine, "418.507"), deleted};
}

TokenCase Version(const char* name, const std::string& version, bool deleted) {
    return {name, Block("oem12.inf", "Brinmoor", kClassLine, version), deleted};
}

// The block's first and last bytes have no neighbour on one side.
const std::string kNameAndClass = kPublishedLabel + "oem12.inf\n" + kClassLine + "\n";

INSTANTIATE_TEST_SUITE_P(
    Tokens, WholeTokens,
    ::testing::Values(
        Provider("ProviderAlone", "Brinmoor", true),
        Provider("ProviderWithLettersAround", "NotBrinmoorCorp", false),
        Provider("ProviderWithALetterBefore", "NotBrinmoor", false),
        Provider("ProviderWithALetterAfter", "BrinmoorCorp", false),
        Provider("ProviderWithADigitAfter", "Brinmoor2", false),
        Provider("ProviderWithADigitBefore", "3Brinmoor", false),
        Provider("ProviderThenInc", "Brinmoor Inc.", true),
        Provider("ProviderInParentheses", "(Brinmoor)", true),
        Provider("LongerWordThenProperProvider", "NotBrinmoorCorp for Brinmoor", true),
        Provider("ProviderTwiceRunTogether", "BrinmoorBrinmoor", false),
        Version("VersionWithADigitBefore", "1418.507", false),
        Version("VersionWithADigitAfter", "418.5079", false),
        Version("VersionWithDigitsAround", "1418.5079", false),
        Version("VersionWithADotBefore", "2.418.507", false),
        Version("VersionInFourParts", "418.507.0.0", true),
        Version("LongerNumberThenProperVersion", "1418.5079 418.507", true),
        TokenCase{"ProviderOpensTheBlockVersionClosesIt",
                  "Brinmoor\n" + kNameAndClass + kVersionLabel + "418.507", true},
        TokenCase{"VersionOpensTheBlockProviderClosesIt",
                  "418.507\n" + kNameAndClass + kProviderLabel + "Brinmoor", true},
        TokenCase{"LongerWordOpensTheBlock",
                  "BrinmoorCorp\n" + kNameAndClass + kVersionLabel + "418.507", false},
        TokenCase{"LongerNumberClosesTheBlock",
                  "Brinmoor\n" + kNameAndClass + kVersionLabel + "2.418.507", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PublishedNameSafety, AcceptsOnlyLettersDigitsDotUnderscoreAndHyphen) {
    EXPECT_TRUE(tidewell::IsSafePublishedName("oem12.inf"));
    EXPECT_TRUE(tidewell::IsSafePublishedName("oem_A-1.inf"));
    // Besides characters special to cmd, the list has a blank, a carriage return, bytes above
    // 0x7F, which are negative where char is signed, and the empty name.
    for (const char* unsafe : {"oem1 .inf", "oem1&x.inf", "oem%P%.inf", "oem\".inf", "oem|.inf",
                               "oem\xB4\xF2.inf", "oem\r.inf", ""}) {
        EXPECT_FALSE(tidewell::IsSafePublishedName(unsafe)) << unsafe;
    }
}

class PackageCleanup : public ::testing::Test {
protected:
    // Listings, child results and recorded output live in one global state; without the reset a
    // test would see what an earlier one left.
    void SetUp() override { fake::Reset(); }
};

TEST_F(PackageCleanup, EchoesBlocksThenRunsEachDeletionBeforeEchoingIt) {
    fake::State().listing = Listing({kTargetBlock12, kOtherVersion, kTargetBlock7});
    fake::State().children["pnputil -d oem12.inf"] = {"Deleted oem12.inf\n", 0};
    fake::State().children["pnputil -d oem7.inf"] = {"In use\n", -536870347};

    tidewell::CleanupDriverPackages();

    // Both blocks are echoed before the first deletion. A deletion then gives three parts in this
    // order: the child's own output, the command line, the exit code as a signed number.
    EXPECT_EQ(fake::State().transcript,
              "oem12.inf\n" + kTargetBlock12 + "\noem7.inf\n" + kTargetBlock7 + "\n" +
              "Deleted oem12.inf\npnputil -d oem12.inf\n0\n" +
              "In use\npnputil -d oem7.inf\n-536870347\n");
    // The listing child has ended before the first deletion starts.
    EXPECT_EQ(fake::State().events,
              (std::vector<std::string>{"pipe-open:pnputil -e", "pipe-close",
                                        "run:pnputil -d oem12.inf", "run:pnputil -d oem7.inf"}));
}

TEST_F(PackageCleanup, ReadsTheListingInLinesOfAtMost127Bytes) {
    // A block whose lines are far longer than one read still comes out whole.
    const std::string longLine(300, 'x');
    // Blanks separate the filler from both tokens, since an x beside them would count as a
    // neighbouring letter.
    const std::string block = kPublishedLabel + "oem12.inf\n" + longLine + "\n" + kClassLine +
                              "\nBrinmoor " + longLine + " 418.507";
    fake::State().listing = Listing({block});
    tidewell::CleanupDriverPackages();
    EXPECT_EQ(fake::State().transcript, "oem12.inf\n" + block + "\npnputil -d oem12.inf\n0\n");
    for (const int size : fake::State().readBufferSizes) {
        EXPECT_EQ(size, 128);
    }
    // One read per line would make eight: seven lines and the read that finds the end. More than
    // eight shows that long lines were split: 300 bytes and their line feed take three reads, 127
    // + 127 + 47.
    EXPECT_GT(fake::State().readBufferSizes.size(), 8u);
}

// The length 10 is passed because a string built from the literal alone would stop at the NUL.
// What the reads keep is the title, a blank line, "junk", one line feed and the target block, so
// no blank line parts "junk" from the block.
TEST_F(PackageCleanup, NulByteEndsWhatThatReadContributes) {
    // The read holding the NUL keeps only the bytes before it, so that line's
    // own line feed is lost as well and "junk" joins the next block.
    fake::State().listing = kTitle + "\n\n" + std::string("junk\0lost\n", 10) + "\n" +
                            kTargetBlock12 + "\n\n";
    tidewell::CleanupDriverPackages();
    EXPECT_EQ(fake::State().transcript,
              "oem12.inf\njunk\n" + kTargetBlock12 + "\npnputil -d oem12.inf\n0\n");
}

// The listing is parsed whatever the listing command's exit code: pnputil may
// fail after writing the packages it did list, and _pclose returns -1 when
// its wait fails.
TEST_F(PackageCleanup, ListingCommandsExitCodeIsNotLookedAt) {
    for (const int closeResult : {1, -1, -536870347}) {
        // googletest calls SetUp once per test, not per round; without this call transcript and
        // events would pile up over the loop.
        SetUp();
        fake::State().listing = Listing({kTargetBlock12});
        fake::State().closeResult = closeResult;
        tidewell::CleanupDriverPackages();
        EXPECT_EQ(fake::State().transcript,
                  "oem12.inf\n" + kTargetBlock12 + "\npnputil -d oem12.inf\n0\n")
            << closeResult;
        EXPECT_EQ(fake::State().events,
                  (std::vector<std::string>{"pipe-open:pnputil -e", "pipe-close",
                                            "run:pnputil -d oem12.inf"}))
            << closeResult;
    }
}

TEST_F(PackageCleanup, ListingCommandThatCannotStartDoesNothing) {
    fake::State().pipeStarts = false;
    // With a target package in the listing, the empty transcript shows the failed start and not an
    // empty listing.
    fake::State().listing = Listing({kTargetBlock12});
    tidewell::CleanupDriverPackages();
    EXPECT_EQ(fake::State().transcript, "");
    EXPECT_TRUE(fake::State().commandsRun.empty());
    // No pipe-close follows, since a pipe that did not open must not be closed.
    EXPECT_EQ(fake::State().events, std::vector<std::string>{"pipe-open:pnputil -e"});
}

TEST_F(PackageCleanup, NoTargetPackagePrintsNothing) {
    fake::State().listing = Listing({kOtherVersion, kMonitor});
    tidewell::CleanupDriverPackages();
    EXPECT_EQ(fake::State().transcript, "");
    EXPECT_TRUE(fake::State().commandsRun.empty());
}

}  // namespace
