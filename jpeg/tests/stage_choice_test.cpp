// The stage functions chosen for each CPU level, pixel format and sampling
// mode. The parity tests compare every level with the portable one; this
// table makes sure a level really runs its own functions rather than
// silently falling back to the portable ones.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "core/stage_choice.h"
#include "huffman/block_coder.h"
#include "huffman/scan.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_assembly.h"

#if QUARNEL_X86_VECTOR
#include "huffman/encode_mcus_vector.h"
#include "pixels/fetch_mcu_vector.h"
#endif

namespace {

struct Case {
    CpuLevel level;
    uint16_t bitsPerPixel;
    uint8_t pixelOrder;
    uint8_t sampling;
    FetchMcuFunction fetchMcu;
    AssembleMcuFunction assembleMcu;
    EncodeMcusFunction encodeMcus;
};

void ExpectChoice(const Case& c) {
    const StageFunctions stages =
        ChooseStageFunctions(c.level, c.bitsPerPixel, c.pixelOrder, c.sampling);
    const std::string what = "level " + std::to_string(int(c.level)) + ", " +
                             std::to_string(c.bitsPerPixel) + " bits, order " +
                             std::to_string(c.pixelOrder) + ", sampling " +
                             std::to_string(c.sampling);
    EXPECT_EQ(stages.fetchMcu, c.fetchMcu) << what;
    if (c.fetchMcu == nullptr) {
        return;  // the request is refused
    }
    EXPECT_EQ(stages.assembleMcu, c.assembleMcu) << what;
    EXPECT_EQ(stages.encodeBlock, &EncodeBlock) << what;
    EXPECT_EQ(stages.encodeMcus, c.encodeMcus) << what;
}

TEST(ChooseStageFunctions, PortableLevelByFormatOrderAndSampling) {
    const CpuLevel p = CpuLevel::kPortable;
    const Case cases[] = {
        {p, 8, 1, 0, FetchMcuGrey8, nullptr, EncodeMcus},
        {p, 8, 0, 2, FetchMcuGrey8, nullptr, EncodeMcus},
        {p, 16, 0, 1, FetchMcuRgb16, AssembleMcuH2V1, EncodeMcus},
        {p, 16, 1, 2, FetchMcuBgr16, AssembleMcuH1V1, EncodeMcus},
        {p, 24, 1, 0, FetchMcuBgr24, AssembleMcuH2V2, EncodeMcus},
        {p, 24, 2, 0, FetchMcuRgb24, AssembleMcuH2V2, EncodeMcus},
        {p, 32, 0, 2, FetchMcuRgb32, AssembleMcuH1V1, EncodeMcus},
        {p, 32, 1, 1, FetchMcuBgr32, AssembleMcuH2V1, EncodeMcus},
        {p, 12, 0, 0, nullptr, nullptr, nullptr},
        {p, 0, 1, 0, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ExpectChoice(c);
    }
}

#if QUARNEL_X86_VECTOR
TEST(ChooseStageFunctions, VectorLevelsByFormatOrderAndSampling) {
    const CpuLevel a2 = CpuLevel::kAvx2;
    const CpuLevel a5 = CpuLevel::kAvx512;
    const VectorFetchFunctions& f2 = kFetchMcuAvx2;
    const VectorFetchFunctions& f5 = kFetchMcuAvx512;
    const Case cases[] = {
        {a2, 8, 1, 2, f2.grey8, nullptr, EncodeMcusAvx2},
        {a2, 16, 1, 0, f2.bgr16[0], AssembleMcuH2V2, EncodeMcusAvx2},
        {a2, 16, 255, 2, f2.rgb16[2], AssembleMcuH1V1, EncodeMcusAvx2},
        {a2, 24, 1, 1, f2.bgr24[1], AssembleMcuH2V1, EncodeMcusAvx2},
        {a2, 24, 0, 2, f2.rgb24[2], AssembleMcuH1V1, EncodeMcusAvx2},
        {a2, 32, 1, 0, f2.bgr32[0], AssembleMcuH2V2, EncodeMcusAvx2},
        {a2, 32, 0, 1, f2.rgb32[1], AssembleMcuH2V1, EncodeMcusAvx2},
        {a2, 32, 7, 0, f2.rgb32[0], AssembleMcuH2V2, EncodeMcusAvx2},
        {a2, 12, 1, 0, nullptr, nullptr, nullptr},
        // The AVX-512 level has 24- and 32-bit fetches of its own and takes
        // the others from the AVX2 level.
        {a5, 8, 0, 0, f5.grey8, nullptr, EncodeMcusAvx512},
        {a5, 16, 1, 1, f2.bgr16[1], AssembleMcuH2V1, EncodeMcusAvx512},
        {a5, 16, 0, 0, f2.rgb16[0], AssembleMcuH2V2, EncodeMcusAvx512},
        {a5, 24, 1, 0, f5.bgr24[0], AssembleMcuH2V2, EncodeMcusAvx512},
        {a5, 24, 0, 2, f5.rgb24[2], AssembleMcuH1V1, EncodeMcusAvx512},
        {a5, 32, 1, 1, f5.bgr32[1], AssembleMcuH2V1, EncodeMcusAvx512},
        {a5, 32, 3, 0, f5.rgb32[0], AssembleMcuH2V2, EncodeMcusAvx512},
    };
    for (const Case& c : cases) {
        ExpectChoice(c);
    }
}

// A table entry that repeats another (a format or sampling mode served by
// the wrong instance) would make the choice above meaningless.
TEST(ChooseStageFunctions, EveryVectorFetchIsItsOwnFunction) {
    std::set<FetchMcuFunction> seen = {FetchMcuGrey8, FetchMcuRgb16, FetchMcuBgr16, FetchMcuRgb24,
                                       FetchMcuBgr24, FetchMcuRgb32, FetchMcuBgr32};
    size_t expected = seen.size();
    for (const VectorFetchFunctions* set : {&kFetchMcuAvx2, &kFetchMcuAvx512}) {
        std::vector<FetchMcuFunction> entries = {set->grey8};
        for (const auto* row : {&set->rgb16, &set->bgr16, &set->rgb24, &set->bgr24, &set->rgb32,
                                &set->bgr32}) {
            entries.insert(entries.end(), row->begin(), row->end());
        }
        for (FetchMcuFunction entry : entries) {
            if (entry != nullptr) {
                seen.insert(entry);
                ++expected;
            }
        }
    }
    EXPECT_EQ(seen.size(), expected);
    EXPECT_EQ(expected, 7u + 19u + 13u);
}
#endif

}  // namespace
