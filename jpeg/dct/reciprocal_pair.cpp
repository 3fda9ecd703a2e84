/*
 * Interleaves the reciprocals of two blocks in runs of 16, one run per 256-bit half of a register.
 */
#include "dct/reciprocal_pair.h"

namespace quarnel {

void PairQuantReciprocals(const QuantReciprocals& a, const QuantReciprocals& b,
                          ReciprocalPair* pair) {
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < 16; ++i) {
            // With r = 1 and i = 3, entry 19 of a goes to [1][3] and entry 19 of b to [1][19].
            pair->multiplier[r][i] = a.multiplier[16 * r + i];
            pair->multiplier[r][16 + i] = b.multiplier[16 * r + i];
            pair->shiftMultiplier[r][i] = a.shiftMultiplier[16 * r + i];
            pair->shiftMultiplier[r][16 + i] = b.shiftMultiplier[16 * r + i];
            pair->addend[r][i] = a.addend[16 * r + i];
            pair->addend[r][16 + i] = b.addend[16 * r + i];
        }
    }
}

}  // namespace quarnel
