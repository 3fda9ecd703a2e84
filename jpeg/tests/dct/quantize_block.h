// The reference quantization of the tests, by division: the quotients every
// CPU level's reciprocal multiplication must give exactly. The library never
// calls it.
#pragma once

#include <cstdint>

#include "context/encoder_context.h"

// The library's own names, which these tests and tools reach into.
using namespace quarnel;

// Quantizes a transform block (8 times the T.81 coefficients) by the table's
// divisors (8 times the table entries): each coefficient becomes the integer
// nearest to F / Q, halves away from zero. Natural order in and out.
void QuantizeBlock(int16_t* coefficients, const int32_t* transform, const QuantTable* table);
