// The MCU loop's transform group (encode_mcus_impl.h) for the widths
// whose transform takes one block a call (forward_dct_block_impl.h):
// coefficients left as the registers hold them.
//
// Included by the AVX2 and SSE4 MCU loops inside their anonymous namespace
// and target, after forward_dct_block_impl.h.

constexpr uint32_t kBlocksPerTransform = 1;
constexpr CoefficientLayout kCoefficientLayout = CoefficientLayout::kVectorRows;
constexpr CoefficientLayout kReciprocalLayout = CoefficientLayout::kVectorRows;
using GroupReciprocals = const QuantReciprocals*;

QUARNEL_VECTOR_INLINE void PrepareGroupReciprocals(const QuantReciprocals* const* perBlock,
                                                   GroupReciprocals* group) {
    *group = perBlock[0];
}

QUARNEL_VECTOR_INLINE void TransformQuantizeGroup(const uint8_t* const* samples,
                                                  const GroupReciprocals* group,
                                                  int16_t (*coefficients)[64], uint64_t* masks) {
    masks[0] = TransformQuantizeBlock(samples[0], *group, coefficients[0]);
}
