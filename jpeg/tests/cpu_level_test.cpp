// The QUARNEL_CPU_LEVEL request, which can only lower the detected level,
// and the level the library uses under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "context/cpu_level.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

TEST(CpuLevelFromRequest, OnlyLowersTheLevel) {
    struct Case {
        CpuLevel detected;
        const char* request;
        CpuLevel expected;
    };
    const Case cases[] = {
        {CpuLevel::kAvx512, nullptr, CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "portable", CpuLevel::kPortable},
        {CpuLevel::kAvx512, "sse4", CpuLevel::kSse4},
        {CpuLevel::kAvx512, "avx2", CpuLevel::kAvx2},
        {CpuLevel::kAvx512, "avx512", CpuLevel::kAvx512},
        {CpuLevel::kAvx2, "avx512", CpuLevel::kAvx2},
        {CpuLevel::kAvx2, "portable", CpuLevel::kPortable},
        {CpuLevel::kAvx2, "sse4", CpuLevel::kSse4},
        {CpuLevel::kSse4, "avx2", CpuLevel::kSse4},
        {CpuLevel::kSse4, "portable", CpuLevel::kPortable},
        {CpuLevel::kPortable, "avx2", CpuLevel::kPortable},
        {CpuLevel::kPortable, "avx512", CpuLevel::kPortable},
        // Unknown texts change nothing: names are exact and lower case.
        {CpuLevel::kAvx512, "", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "AVX2", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "avx2 ", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "sse2", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "sse4.2", CpuLevel::kAvx512},
        {CpuLevel::kAvx2, "0", CpuLevel::kAvx2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CpuLevelFromRequest(c.detected, c.request), c.expected)
            << int(c.detected) << " with " << (c.request ? c.request : "(unset)");
    }
}

// CTest runs this program once per level with QUARNEL_CPU_LEVEL set: the
// library must follow it wherever the machine has that level.
TEST(ActiveCpuLevel, FollowsQuarnelCpuLevelUpToTheDetectedLevel) {
    const char* request = std::getenv("QUARNEL_CPU_LEVEL");
    const CpuLevel detected = DetectedCpuLevel();
    // The names typed here, in the levels' order.
    const char* const names[] = {"portable", "sse4", "avx2", "avx512"};
    CpuLevel expected = detected;
    for (int level = 0; level < 4; ++level) {
        if (request != nullptr && std::string(request) == names[level] &&
            CpuLevel(level) < detected) {
            expected = CpuLevel(level);
        }
    }
    EXPECT_EQ(ActiveCpuLevel(), expected) << (request ? request : "(unset)");
    EXPECT_STREQ(CpuLevelName(ActiveCpuLevel()), names[int(expected)]);
#if !QUARNEL_X86_VECTOR
    EXPECT_EQ(detected, CpuLevel::kPortable);
#endif
}

}  // namespace
