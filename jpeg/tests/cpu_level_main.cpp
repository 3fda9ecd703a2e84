// The main of the stage and call tests. CTest runs each test program once per
// CPU level with QUARNEL_CPU_LEVEL set (portable, sse4, avx2 or avx512): the
// library lowers its level from it, exactly as for a user, so the whole suite
// exercises the stage functions of that level (or of the best level the
// machine has, when it has not the one asked for).
#include <gtest/gtest.h>

#include <cstdio>

#include "context/cpu_level.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::printf("CPU level: detected %s, active %s\n", CpuLevelName(DetectedCpuLevel()),
                CpuLevelName(ActiveCpuLevel()));
    return RUN_ALL_TESTS();
}
