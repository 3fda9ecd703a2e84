/*
 * Checks the text DescribeStatus returns for a status code. One test walks a table of codes and
 * looks for given words in each message, the other passes codes outside the table and expects
 * "unknown". Both want the code itself in the text as 0x and four upper-case hex digits.
 */
#include "status_messages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The codes Jpeg_EncodeStart documents, with the words a user needs to see for each: what was
// out of range, or which stage failed and whether a buffer ran out.
struct Case {
    uint16_t status;
    std::vector<const char*> words;
};

// The search is case-sensitive, so the words must match the message letter for letter. Within a
// segment the last digit picks the wording: 0x2045 is DHT "ran out", 0x2040 is DHT "failed".
const Case kDocumentedCodes[] = {
    {0x2030, {"width", "height", "1..65535"}},
    {0x2F00, {"quality", "1..100", "sampling", "mode"}},
    {0x21A0, {"bits per pixel", "8, 16, 24 or 32"}},
    {0x2005, {"output buffer", "SOI", "EOI"}},
    {0x2095, {"APP0", "ran out"}},
    {0x2090, {"APP0", "failed"}},
    {0x2045, {"DHT", "ran out"}},
    {0x2040, {"DHT", "failed"}},
    {0x2055, {"DQT", "ran out"}},
    {0x2050, {"DQT", "failed"}},
    {0x2075, {"SOF0", "ran out"}},
    {0x2070, {"SOF0", "failed"}},
    {0x2085, {"raster is shorter", "SOS", "output buffer"}},
    {0x2080, {"entropy-coded", "grey raster"}},
};

TEST(StatusMessages, EveryDocumentedCodeNamesWhatWentWrong) {
    std::set<std::string> distinct;
    for (const Case& testCase : kDocumentedCodes) {
        const std::string message = DescribeStatus(testCase.status);
        for (const char* word : testCase.words) {
            EXPECT_NE(message.find(word), std::string::npos)
                << std::hex << testCase.status << ": " << message;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", testCase.status);
        EXPECT_NE(message.find(hex), std::string::npos) << message;
        EXPECT_EQ(message.find("unknown"), std::string::npos) << message;
        distinct.insert(message);
    }
    EXPECT_EQ(distinct.size(), std::size(kDocumentedCodes));
}

TEST(StatusMessages, UndocumentedCodesAreShownInHex) {
    // Several are near misses of table entries: 0x2035 differs from 0x2030 in its last digit,
    // 0x0090 from 0x2090 in its first.
    for (uint16_t status : {0x2000, 0x2035, 0x2F05, 0x0005, 0x0090, 0x1234}) {
        const std::string message = DescribeStatus(status);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", status);
        EXPECT_NE(message.find("unknown"), std::string::npos) << message;
        EXPECT_NE(message.find(hex), std::string::npos) << message;
    }
}

}  // namespace
