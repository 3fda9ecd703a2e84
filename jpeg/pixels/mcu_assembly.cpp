/*
 * Splits the full-resolution Y, Cb and Cr planes of one MCU into the 8x8 blocks of an McuBuffer,
 * luma first, then Cb, then Cr. Luma is copied unchanged; chroma of 16-wide MCUs is averaged down
 * to one block per component.
 */
#include "pixels/mcu_assembly.h"

#include <cstring>

namespace quarnel {

namespace {

constexpr uint32_t kWidePlane = 16;  // samples per plane line in 16-wide MCUs

// With left and top both 8, the first row starts at offset 8 * 16 + 8 = 136 and the last ends at
// byte 255 of the plane.
void CopyLumaBlock(uint8_t* block, const uint8_t* planeY, uint32_t left, uint32_t top) {
    for (uint32_t y = 0; y < 8; ++y) {
        std::memcpy(block + 8 * y, planeY + (top + y) * kWidePlane + left, 8);
    }
}

void AverageQuad(uint8_t* block, const uint8_t* plane) {
    for (uint32_t y = 0; y < 8; ++y) {
        const uint8_t* upper = plane + 2 * y * kWidePlane;
        const uint8_t* lower = upper + kWidePlane;
        for (uint32_t x = 0; x < 8; ++x) {
            // The int sum reaches at most 1020, and the shift truncates: 1, 2, 2, 2 gives 7 >> 2 =
            // 1. The vector fetches truncate too, so rounding here would make results differ.
            block[8 * y + x] = static_cast<uint8_t>(
                (upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1]) >> 2);
        }
    }
}

void AveragePair(uint8_t* block, const uint8_t* plane) {
    for (uint32_t y = 0; y < 8; ++y) {
        const uint8_t* line = plane + y * kWidePlane;
        for (uint32_t x = 0; x < 8; ++x) {
            block[8 * y + x] = static_cast<uint8_t>((line[2 * x] + line[2 * x + 1]) >> 1);
        }
    }
}

}  // namespace

void AssembleMcuH2V2(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                     const uint8_t* planeCr) {
    AverageQuad(mcu->blocks[4], planeCb);
    AverageQuad(mcu->blocks[5], planeCr);
    CopyLumaBlock(mcu->blocks[0], planeY, 0, 0);
    CopyLumaBlock(mcu->blocks[1], planeY, 8, 0);
    CopyLumaBlock(mcu->blocks[2], planeY, 0, 8);
    CopyLumaBlock(mcu->blocks[3], planeY, 8, 8);
}

void AssembleMcuH2V1(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                     const uint8_t* planeCr) {
    AveragePair(mcu->blocks[2], planeCb);
    AveragePair(mcu->blocks[3], planeCr);
    CopyLumaBlock(mcu->blocks[0], planeY, 0, 0);
    CopyLumaBlock(mcu->blocks[1], planeY, 8, 0);
}

// Planes here hold 8 samples per line, not kWidePlane, so 64 consecutive bytes already form a
// block.
void AssembleMcuH1V1(McuBuffer* mcu, const uint8_t* planeY, const uint8_t* planeCb,
                     const uint8_t* planeCr) {
    std::memcpy(mcu->blocks[0], planeY, 64);
    std::memcpy(mcu->blocks[1], planeCb, 64);
    std::memcpy(mcu->blocks[2], planeCr, 64);
}

}  // namespace quarnel
