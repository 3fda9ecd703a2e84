// The main of the stage and call tests. CTest runs each test program once per
// CPU level with QUARNEL_CPU_LEVEL set (portable, sse4, avx2 or avx512): the
// library lowers its level from it, exactly as for a user, so the whole suite
// exercises the stage functions of that level (or of the best level the
// machine has, when it has not the one asked for). A name that is no level's
// fails the run: the library would ignore it and the suite would quietly test
// the machine's own level under another level's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context/cpu_level.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

bool IsLevelName(const char* text) {
    for (int level = 0; level < kCpuLevelCount; ++level) {
        if (std::strcmp(text, CpuLevelName(CpuLevel(level))) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (const char* request = std::getenv("QUARNEL_CPU_LEVEL");
        request != nullptr && !IsLevelName(request)) {
        std::fprintf(stderr,
                     "QUARNEL_CPU_LEVEL=%s names no CPU level (portable, sse4, avx2, avx512); "
                     "the tests would run at the machine's level instead\n",
                     request);
        return 1;
    }
    std::printf("CPU level: detected %s, active %s\n", CpuLevelName(DetectedCpuLevel()),
                CpuLevelName(ActiveCpuLevel()));
    return RUN_ALL_TESTS();
}
