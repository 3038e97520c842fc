// Whole-frame and one-field copies, and the call that asks the host
// application's 4:2:2 decompressor to scale a '2vuy' frame. A frame is its
// base address, width and height in pixels, and row bytes.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"

// Copies the smaller of the two heights. A row is the format's line length
// (GetRowBytesForFormat), cut to the shorter side and to both row bytes;
// when both frames are contiguous rows of the same length the copy is one
// block. Answers 0.
int32_t MoveFrame(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                  uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, uint32_t format);

// Copies rows 0, 2, 4 … (1, 3, 5 … for the bottom field) below the smaller
// height, each row the smaller of the two row bytes. Answers 0.
int32_t MoveField(char* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcRowBytes, char* dst,
                  uint32_t dstWidth, uint32_t dstHeight, uint32_t dstRowBytes, bool bottomField);

// Whether a frame can be scaled between the formats: '2vuy'/'2Vuy' on both
// sides with a scaler, or 'Qrez' into '2vuy'/'2Vuy' without one.
bool CanScale(uint32_t srcFormat, uint32_t dstFormat, ComponentInstance scaler);

// One call of the scaler's private scale selector; its result, or paramErr
// when there is no scaler.
int32_t StretchBlit(ComponentInstance scaler, char* dstBase, uint32_t dstFormat, uint32_t dstHeight,
                    uint32_t dstWidth, uint32_t dstRowBytes, char* srcBase, uint32_t srcFormat, uint32_t srcHeight,
                    uint32_t srcWidth, uint32_t srcRowBytes);
