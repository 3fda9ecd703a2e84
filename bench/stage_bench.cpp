// Times the transform stage on its own: the forward DCT, quantization and
// (at the vector levels) zigzag nonzero mask of one 8x8 block at each CPU level this machine has,
// in nanoseconds of thread CPU time per block. It shows how much of an encode's time per block the
// exact transform takes, against which the whole-encode figures of quarnel-bench can be read.
//
// The blocks are random samples (no block of one value, which the vector
// levels write down without transforming), 4096 of them, 256 KiB of
// samples: they stay in the cache, as an MCU's blocks do in an encode.
//
// Usage: quarnel-stage-bench [--rounds N]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "context/block_layout.h"
#include "context/cpu_level.h"
#include "context/encoder_context.h"
#include "dct/forward_dct_quantize.h"
#include "dct/quant_reciprocals.h"
#include "headers/dqt_source.h"
#if QUARNEL_X86_VECTOR
#include "dct/forward_dct_block.h"
#include "dct/forward_dct_avx512.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;
#endif

namespace {

constexpr int kBlocks = 4096;

double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Blocks {
    std::vector<uint8_t> samples = std::vector<uint8_t>(size_t{kBlocks} * 64);
    const uint8_t* At(int block) const { return samples.data() + size_t(block) * 64; }
};

// One quantization table's reciprocals as each level takes them.
struct Reciprocals {
    QuantReciprocals vectorLayout;
    QuantReciprocals natural;
};

// One pass over every block: returns a value that depends on every result,
// so that nothing is left out.
using Pass = uint64_t (*)(const Blocks&, const Reciprocals&);

// The portable level has no mask: its block coder finds the nonzero
// coefficients itself.
uint64_t PortablePass(const Blocks& blocks, const Reciprocals& reciprocals) {
    uint64_t sum = 0;
    int16_t coefficients[64];
    for (int b = 0; b < kBlocks; ++b) {
        ForwardDctQuantize(coefficients, blocks.At(b), &reciprocals.natural);
        sum += uint16_t(coefficients[0]) + uint16_t(coefficients[1]);
    }
    return sum;
}

#if QUARNEL_X86_VECTOR
template <const BlockTransform& Width>
uint64_t BlockPass(const Blocks& blocks, const Reciprocals& reciprocals) {
    uint64_t sum = 0;
    alignas(32) int16_t coefficients[64];
    for (int b = 0; b < kBlocks; ++b) {
        sum += Width.forwardDctQuantize(blocks.At(b), &reciprocals.vectorLayout, coefficients);
        sum += uint16_t(coefficients[1]);
    }
    return sum;
}

uint64_t Avx512Pass(const Blocks& blocks, const Reciprocals& reciprocals) {
    static ReciprocalPair pair;
    PairQuantReciprocals(reciprocals.vectorLayout, reciprocals.vectorLayout, &pair);
    uint64_t sum = 0;
    alignas(64) int16_t a[64];
    alignas(64) int16_t b[64];
    for (int k = 0; k < kBlocks; k += 2) {
        uint64_t maskA = 0;
        uint64_t maskB = 0;
        ForwardDctQuantizePairAvx512(blocks.At(k), blocks.At(k + 1), &pair, a, b, &maskA, &maskB);
        sum += maskA + maskB + uint16_t(a[1]) + uint16_t(b[1]);
    }
    return sum;
}
#endif

double NanosecondsPerBlock(Pass pass, const Blocks& blocks, const Reciprocals& reciprocals,
                           int rounds, uint64_t* sink) {
    std::vector<double> times;
    for (int round = 0; round <= rounds; ++round) {
        const double start = ThreadSeconds();
        *sink += pass(blocks, reciprocals);
        const double seconds = ThreadSeconds() - start;
        if (round > 0) {  // the first round warms the caches
            times.push_back(seconds);
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] * 1e9 / kBlocks;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 201;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: quarnel-stage-bench [--rounds N]\n");
            return 2;
        }
    }
    Blocks blocks;
    std::mt19937 random(85);
    for (uint8_t& sample : blocks.samples) {
        sample = static_cast<uint8_t>(random());
    }
    // The base luma table as divisors (8 times each entry, as the transform
    // scales): every level's work per block is the same for any divisors, so
    // the quality scaling of an encode is left out.
    QuantTable table = {};
    for (int k = 0; k < 64; ++k) {
        table.divisor[k] = static_cast<uint16_t>(uint32_t{DqtSource[1 + k]} << 3);
    }
    Reciprocals reciprocals;
    PrepareQuantReciprocals(&table, CoefficientLayout::kVectorRows, &reciprocals.vectorLayout);
    PrepareQuantReciprocals(&table, CoefficientLayout::kNatural, &reciprocals.natural);

    struct Level {
        const char* name;
        CpuLevel level;
        Pass pass;
    };
    const Level levels[] = {
        {"portable", CpuLevel::kPortable, PortablePass},
#if QUARNEL_X86_VECTOR
        {"sse4", CpuLevel::kSse4, BlockPass<kBlockTransformSse4>},
        {"avx2", CpuLevel::kAvx2, BlockPass<kBlockTransformAvx2>},
        {"avx512", CpuLevel::kAvx512, Avx512Pass},
#endif
    };
    std::printf(
        "Transform, quantization and (vector levels) zigzag nonzero mask of one 8x8 block,\n"
        "nanoseconds of thread CPU time per block, median of %d rounds of %d blocks.\n\n",
        rounds, kBlocks);
    std::printf("| level | ns per block |\n|---|---:|\n");
    uint64_t sink = 0;
    for (const Level& level : levels) {
        if (ActiveCpuLevel() < level.level) {
            continue;
        }
        std::printf("| %s | %.1f |\n", level.name,
                    NanosecondsPerBlock(level.pass, blocks, reciprocals, rounds, &sink));
    }
    std::fprintf(stderr, "(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
