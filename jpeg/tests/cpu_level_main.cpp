// The main of the stage and call tests. CTest runs each test program once per
// CPU level; QUARNEL_TEST_CPU_LEVEL (portable, avx2 or avx512) caps the level
// through the library's test-only switch before any test runs, so the whole
// suite exercises the stage functions of that level. The library itself reads
// no environment variable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "x86/cpu_features.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* level = std::getenv("QUARNEL_TEST_CPU_LEVEL");
    if (level != nullptr && std::strcmp(level, "portable") == 0) {
        LimitCpuLevelForTesting(CpuLevel::kPortable);
    } else if (level != nullptr && std::strcmp(level, "avx2") == 0) {
        LimitCpuLevelForTesting(CpuLevel::kAvx2);
    } else if (level != nullptr && std::strcmp(level, "avx512") == 0) {
        LimitCpuLevelForTesting(CpuLevel::kAvx512);
    } else if (level != nullptr) {
        std::fprintf(stderr, "unknown QUARNEL_TEST_CPU_LEVEL %s\n", level);
        return 2;
    }
    std::printf("CPU level: detected %d, active %d\n", int(DetectedCpuLevel()),
                int(ActiveCpuLevel()));
    return RUN_ALL_TESTS();
}
