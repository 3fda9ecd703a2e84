/*
 * Picks the functions that fetch, assemble and encode the MCUs of one call. The choice starts from
 * a complete portable set, which is also the answer for the portable level and for an unsupported
 * pixel depth. On x86 vector builds a higher level then replaces the fetch and the MCU loop, while
 * the assembly function and the block coder stay portable. Nothing is stored here: the result
 * depends on the arguments alone.
 */
#include "core/stage_choice.h"

#include "context/request_codes.h"
#include "context/sampling_mode.h"
#include "core/scan.h"
#include "huffman/block_coder.h"
#include "pixels/fetch_mcu.h"
#include "pixels/mcu_assembly.h"

#if QUARNEL_X86_VECTOR
#include "core/encode_mcus_vector.h"
#include "pixels/fetch_mcu_vector.h"
#endif

namespace quarnel {

namespace {

// The sampling mode plays no part here, unlike in the vector tables. Null for any other depth is
// what ends the choice early in ChooseStageFunctions.
FetchMcuFunction PortableFetchMcu(uint16_t bitsPerPixel, bool blueFirst) {
    switch (bitsPerPixel) {
        case 8:
            return FetchMcuGrey8;
        case 16:
            return blueFirst ? FetchMcuBgr16 : FetchMcuRgb16;
        case 24:
            return blueFirst ? FetchMcuBgr24 : FetchMcuRgb24;
        case 32:
            return blueFirst ? FetchMcuBgr32 : FetchMcuRgb32;
        default:
            return nullptr;
    }
}

AssembleMcuFunction ChooseAssembleMcu(uint16_t bitsPerPixel, uint8_t sampling) {
    if (bitsPerPixel == 8) {
        return nullptr;
    }
    switch (sampling) {
        case kSamplingH2V2:
            return AssembleMcuH2V2;
        case kSamplingH2V1:
            return AssembleMcuH2V1;
        default:
            return AssembleMcuH1V1;
    }
}

#if QUARNEL_X86_VECTOR
// A width's fetch function for the format, or null when it has none.
FetchMcuFunction VectorFetchMcu(const VectorFetchFunctions& set, uint16_t bitsPerPixel,
                                bool blueFirst, uint8_t sampling) {
    // Keeps the index inside the tables' modes 0 to 2: a sampling of 7, say, reads the H1V1 entry,
    // matching the default case of ChooseAssembleMcu.
    const uint32_t mode = sampling < 3 ? sampling : kSamplingH1V1;
    switch (bitsPerPixel) {
        case 8:
            return set.grey8;
        case 16:
            return (blueFirst ? set.bgr16 : set.rgb16)[mode];
        case 24:
            return (blueFirst ? set.bgr24 : set.rgb24)[mode];
        case 32:
            return (blueFirst ? set.bgr32 : set.rgb32)[mode];
        default:
            return nullptr;
    }
}
#endif

}  // namespace

StageFunctions ChooseStageFunctions(CpuLevel level, uint16_t bitsPerPixel, uint8_t pixelOrder,
                                    uint8_t sampling) {
    const bool blueFirst = bitsPerPixel != 8 && pixelOrder == kPixelOrderBgr;
    StageFunctions stages = {PortableFetchMcu(bitsPerPixel, blueFirst),
                             ChooseAssembleMcu(bitsPerPixel, sampling), EncodeBlock, EncodeMcus};
    if (stages.fetchMcu == nullptr || level == CpuLevel::kPortable) {
        return stages;
    }
#if QUARNEL_X86_VECTOR
    // The vector fetches and MCU loops fall back to the portable fetch and
    // block coder (kept in the context) at image edges and near a full buffer.
    FetchMcuFunction fetchMcu = nullptr;
    if (level >= CpuLevel::kAvx512) {
        fetchMcu = VectorFetchMcu(kFetchMcuAvx512, bitsPerPixel, blueFirst, sampling);
    }
    // A format without an AVX-512 fetch takes the AVX2 one, yet still runs in the AVX-512 MCU loop
    // chosen below.
    if (fetchMcu == nullptr) {
        fetchMcu = VectorFetchMcu(level >= CpuLevel::kAvx2 ? kFetchMcuAvx2 : kFetchMcuSse4,
                                  bitsPerPixel, blueFirst, sampling);
    }
    stages.fetchMcu = fetchMcu;
    static constexpr EncodeMcusFunction kVectorMcuLoops[] = {EncodeMcusSse4, EncodeMcusAvx2,
                                                             EncodeMcusAvx512};
    // Needs the levels from kSse4 up to be consecutive and in the table's order: kSse4 gives index
    // 0, kAvx2 1, kAvx512 2. The portable level has already returned, so it never indexes the
    // table.
    stages.encodeMcus = kVectorMcuLoops[static_cast<int>(level) - static_cast<int>(CpuLevel::kSse4)];
#endif
    return stages;
}

}  // namespace quarnel
