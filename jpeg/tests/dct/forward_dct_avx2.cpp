#include <immintrin.h>

#include "context/block_layout.h"
#include "dct/forward_dct_block.h"
#include "dct/transform_constants.h"
#include "x86/vector_target.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

QUARNEL_BEGIN_TARGET_AVX2
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx2.h"
#include "dct/forward_dct_vector_impl.h"
#include "dct/forward_dct_block_impl.h"
#include "dct/block_transform_entries_impl.h"
// clang-format on

}  // namespace
QUARNEL_END_TARGET

const BlockTransform kBlockTransformAvx2 = {"avx2", CpuLevel::kAvx2, EntryForwardDctQuantize,
                                            EntryForwardDct, EntryQuantizeBlock};
