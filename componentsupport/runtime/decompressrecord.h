// The record that carries one played frame from the playback codec to the
// video output, into the Muxer's output frame and back to the codec's
// completion callback. It crosses those boundaries only as a plain copy of
// all its bytes, holds no pointer into itself and owns nothing but its held
// copies. "codec" fields are the playback codec's, "output" fields the video
// output's (the codec leaves them zero).
#pragma once

#include <cstdint>
#include <type_traits>

#include "classes/rp188struct.h"
#include "quicktime/codecs/codecrecords.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/toolbox/types.h"

namespace QYX::Brisa {

struct DecompressRecord;
using DecompressCompletion = void (*)(DecompressRecord* record);

struct DecompressRecord {
    ICMFrameTimeRecord frameTime;               // codec: value, scale, base, duration, rate
    int64_t endTime;                            // codec: value + duration (- in reverse)
    DecompressCompletion completionCallback;    // codec: called once per source frame
    void* codecRefCon;                          // codec: its instance storage
    ICMCompletionProcRecord qtCompletion;       // codec: null procedure = no completion call
    int16_t error;                              // output: -8975 when it cannot be queued
    Ptr srcData;                                // codec: the picture, or a conversion buffer
    uint32_t srcDataSize;
    uint32_t srcRowBytes;
    uint32_t srcWidth;
    uint32_t srcHeight;
    OSType srcFormat;                           // 'raw ' is stored as 32
    Fixed srcGamma;
    uint16_t srcMatrix;
    Ptr echoBase;                               // codec: 0 when not drawing to the echo port
    uint32_t echoRowBytes;
    uint32_t echoWidth;
    uint32_t echoHeight;
    OSType echoFormat;
    Fixed echoGamma;
    Ptr fbData;                                 // output: the card-format picture, or 0
    uint32_t fbSize;
    uint32_t fbRowBytes;
    uint32_t fbWidth;
    uint32_t fbHeight;
    OSType fbFormat;
    Fixed fbGamma;                              // 2.2
    uint32_t dpxByteOrder;                      // codec: the source's 'DpxE', 1 when absent
    uint32_t direction;                         // codec: 1 forward, 2 reverse
    uint8_t completed;
    uint8_t async;
    uint8_t untimed;
    uint8_t firstCopy;
    uint8_t echo;
    uint8_t echoOnScreen;
    uint8_t videoOutOnly;
    uint8_t dvcproHDScaling;
    uint8_t qrezScaling;
    uint8_t aspectScaling;
    uint8_t halfSizeScaling;
    uint8_t skipped;
    uint8_t swapFields;
    uint8_t hasCaptions;
    uint8_t captionBytes[4];                    // two pairs, for frame lines 1 and 2
    ImageSequence sequence;
    ImageSequence echoSequence;                 // always 0
    PixMap dstPixMap;
    RP188_STRUCT rp188;                         // output: this output frame's timecode
    uint32_t pulldownPhase;                     // output: 0 none, 1 to 5 in the 3:2 cadence
    uint32_t usesForeignBuffer;
    ImageSequence foreignSequence;
    int64_t firstFrameTime;
    uint32_t repeatCount;                       // 0: held back
    DecompressRecord* heldRecords[2];           // output: heap copies completed with this frame
    uint32_t heldCount;
    uint8_t timecodeValid;
    uint32_t timecodeFormat;
    uint32_t timecodeStart;
    uint32_t burnInMode;
};

static_assert(std::is_trivially_copyable_v<DecompressRecord>, "the record travels as a plain byte copy");

}  // namespace QYX::Brisa
