// The CPU level as a function of the processor's words, and the
// QUARNEL_CPU_LEVEL request that can only lower it. The bit positions are
// those of the Intel and AMD manuals, typed here independently of the code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "x86/cpu_features.h"

namespace {

// Every feature both vector levels need, and XCR0 with the x87, SSE, AVX,
// opmask, ZMM_Hi256 and Hi16_ZMM state enabled.
CpuIdWords Everything() {
    CpuIdWords words;
    words.maxLeaf = 0x0D;
    words.leaf1Ecx = 0x18800000;  // POPCNT (23), OSXSAVE (27), AVX (28)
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
         CpuLevel::kPortable},
        {"XCR0 without the YMM state", [](CpuIdWords& w) { w.xcr0 = 0x03; }, CpuLevel::kPortable},
        {"no LZCNT", [](CpuIdWords& w) { w.extendedEcx = 0; }, CpuLevel::kPortable},
        {"no BMI2", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00000100u; }, CpuLevel::kPortable},
        {"no BMI1", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00000008u; }, CpuLevel::kPortable},
        {"no AVX2", [](CpuIdWords& w) { w.leaf7Ebx &= ~0x00000020u; }, CpuLevel::kPortable},
        {"no AVX", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x10000000u; }, CpuLevel::kPortable},
        {"no POPCNT", [](CpuIdWords& w) { w.leaf1Ecx &= ~0x00800000u; }, CpuLevel::kPortable},
        {"leaf 7 not reported", [](CpuIdWords& w) { w.maxLeaf = 6; }, CpuLevel::kPortable},
        {"leaf 0x80000001 not reported",
         [](CpuIdWords& w) { w.maxExtendedLeaf = 0x80000000; }, CpuLevel::kPortable},
        {"nothing at all", [](CpuIdWords& w) { w = CpuIdWords{}; }, CpuLevel::kPortable},
    };
    for (const Case& c : cases) {
        CpuIdWords words = Everything();
        c.change(words);
        EXPECT_EQ(CpuLevelFromWords(words), c.expected) << c.what;
    }
}

TEST(CpuLevelFromRequest, OnlyLowersTheLevel) {
    struct Case {
        CpuLevel detected;
        const char* request;
        CpuLevel expected;
    };
    const Case cases[] = {
        {CpuLevel::kAvx512, nullptr, CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "portable", CpuLevel::kPortable},
        {CpuLevel::kAvx512, "avx2", CpuLevel::kAvx2},
        {CpuLevel::kAvx512, "avx512", CpuLevel::kAvx512},
        {CpuLevel::kAvx2, "avx512", CpuLevel::kAvx2},
        {CpuLevel::kAvx2, "portable", CpuLevel::kPortable},
        {CpuLevel::kPortable, "avx2", CpuLevel::kPortable},
        {CpuLevel::kPortable, "avx512", CpuLevel::kPortable},
        // Unknown texts change nothing: names are exact and lower case.
        {CpuLevel::kAvx512, "", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "AVX2", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "avx2 ", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "sse2", CpuLevel::kAvx512},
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
    CpuLevel expected = detected;
    if (request != nullptr && std::string(request) == "portable") {
        expected = CpuLevel::kPortable;
    } else if (request != nullptr && std::string(request) == "avx2" && detected >= CpuLevel::kAvx2) {
        expected = CpuLevel::kAvx2;
    }
    EXPECT_EQ(ActiveCpuLevel(), expected) << (request ? request : "(unset)");
#if !QUARNEL_X86_VECTOR
    EXPECT_EQ(detected, CpuLevel::kPortable);
#endif
}

}  // namespace
