// The x86-64 CPU level as a function of the processor's words. The bit
// positions are those of the Intel and AMD manuals, typed here independently
// of the code.
#include <gtest/gtest.h>

#include "x86/cpu_features.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

namespace {

// Every feature the vector levels need, and XCR0 with the x87, SSE, AVX,
// opmask, ZMM_Hi256 and Hi16_ZMM state enabled.
CpuIdWords Everything() {
    CpuIdWords words;
    words.maxLeaf = 0x0D;
    // SSE3 (0), SSSE3 (9), SSE4.1 (19), SSE4.2 (20), POPCNT (23), OSXSAVE (27), AVX (28)
    words.leaf1Ecx = 0x18980201;
    words.leaf7Ebx = 0xC0010128;  // BMI1 (3), AVX2 (5), BMI2 (8), AVX512F (16), BW (30), VL (31)
    words.leaf7Ecx = 0x00000002;  // AVX512_VBMI (1)
    words.maxExtendedLeaf = 0x80000008;
    words.extendedEcx = 0x00000020;  // LZCNT (5)
    words.xcr0 = 0xE7;
    return words;
}

TEST(CpuLevelFromWords, NeedsEveryFeatureAndTheOperatingSystemsState) {
    struct Case {
        const char* what;
        void (*change)(CpuIdWords&);
        CpuLevel expected;
    };
    const Case cases[] = {
        {"everything present", [](CpuIdWords&) {}, CpuLevel::kAvx512},
        {"AVX-512 flags, XCR0 without opmask and ZMM state",
         [](CpuIdWords& w) { w.xcr0 = 0x07; }, CpuLevel::kAvx2},
        {"AVX-512 flags, XCR0 without Hi16_ZMM", [](CpuIdWords& w) { w.xcr0 = 0x67; },
         CpuLevel::kAvx2},
        {"AVX-512 flags, XCR0 without the opmask state", [](CpuIdWords& w) { w.xcr0 = 0xC7; },
         CpuLevel::kAvx2},
        {"no AVX512_VBMI", [](CpuIdWords& w) { w.leaf7Ecx = 0; }, CpuLevel::kAvx2},
        {"no AVX512BW", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x40000000u; }, CpuLevel::kAvx2},
        {"no AVX512F", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00010000u; }, CpuLevel::kAvx2},
        {"OSXSAVE clear (XCR0 not readable)", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x08000000u; },
         CpuLevel::kSse4},
        {"XCR0 without the YMM state", [](CpuIdWords& w) { w.xcr0 = 0x03; }, CpuLevel::kSse4},
        {"no LZCNT", [](CpuIdWords& w) { w.extendedEcx = 0; }, CpuLevel::kSse4},
        {"no BMI2", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00000100u; }, CpuLevel::kSse4},
        {"no BMI1", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00000008u; }, CpuLevel::kSse4},
        {"no AVX2", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00000020u; }, CpuLevel::kSse4},
        {"no AVX", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x10000000u; }, CpuLevel::kSse4},
        {"leaf 7 not reported", [](CpuIdWords& w) { w.maxLeaf = 6; }, CpuLevel::kSse4},
        {"leaf 0x80000001 not reported",
         [](CpuIdWords& w) { w.maxExtendedLeaf = 0x80000000; }, CpuLevel::kSse4},
        {"no POPCNT", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x00800000u; }, CpuLevel::kPortable},
        {"no SSE4.2", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x00100000u; }, CpuLevel::kPortable},
        {"no SSE4.1", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x00080000u; }, CpuLevel::kPortable},
        {"no SSSE3", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x00000200u; }, CpuLevel::kPortable},
        {"no SSE3", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x00000001u; }, CpuLevel::kPortable},
        {"leaf 1 not reported", [](CpuIdWords& w) { w.maxLeaf = 0; }, CpuLevel::kPortable},
        {"nothing at all", [](CpuIdWords& w) { w = CpuIdWords{}; }, CpuLevel::kPortable},
    };
    for (const Case& c : cases) {
        CpuIdWords words = Everything();
        c.change(words);
        EXPECT_EQ(CpuLevelFromWords(words), c.expected) << c.what;
    }
}

}  // namespace
