#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "context/sampling_mode.h"
#include "pixels/fetch_mcu.h"
#include "pixels/fetch_mcu_vector.h"
#include "pixels/whole_mcu.h"
#include "x86/vector_target.h"

namespace quarnel {

QUARNEL_BEGIN_TARGET_AVX2
namespace {

// Each part needs the ones before it.
// clang-format off
#include "x86/vector_ops_avx2.h"
#include "pixels/fetch_mcu_vector_impl.h"
#include "pixels/fetch_mcu_block_impl.h"
// clang-format on

}  // namespace

const VectorFetchFunctions kFetchMcuAvx2 = kBlockWidthFetches;
QUARNEL_END_TARGET

}  // namespace quarnel
