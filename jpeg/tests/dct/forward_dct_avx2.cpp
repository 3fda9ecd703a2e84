#include "dct/forward_dct_avx2.h"

#include <immintrin.h>

#include "context/block_layout.h"
#include "dct/transform_constants.h"
#include "x86/vector_target.h"

QUARNEL_BEGIN_TARGET_AVX2
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx2.h"
#include "dct/forward_dct_vector_impl.h"
#include "dct/forward_dct_avx2_impl.h"
// clang-format on

}  // namespace

uint64_t ForwardDctQuantizeAvx2(const uint8_t* samples, const QuantReciprocals* reciprocals,
                                int16_t* coefficients) {
    return TransformQuantizeBlock(samples, reciprocals, coefficients);
}

void ForwardDctAvx2(int16_t* transform, const uint8_t* samples) {
    StoreNatural(transform, Transform(Load(samples), Load(samples + 32)));
}

void QuantizeBlockAvx2(int16_t* coefficients, const int16_t* transform,
                       const QuantReciprocals* reciprocals) {
    StoreNatural(coefficients, QuantizeRows(LoadNatural(transform), LoadReciprocals(reciprocals)));
}
QUARNEL_END_TARGET
