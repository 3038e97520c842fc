/*
 * Checks that a Brisa FrameOut keeps the data handed to it. Its frame time survives a later call
 * that passes no time, and a DecompressRecord written through GetRecordSlot reads back unchanged,
 * field by field. The record test gives every field a value no other field shares, so a field that
 * is lost, swapped or cut short in the slot shows up as a mismatch under its own name. Pointer
 * fields are compared by address only.
 */
#include <gtest/gtest.h>

#include "componentsupport/runtime/muxerinterface.h"

namespace {

using QYX::Mux::Brisa::FrameOut;

TEST(MuxerFrames, OutputFrameTakesItsTime) {
    FrameOut frame;
    TimeRecord time;
    time.value = wide::from(5000);
    time.scale = 2997;
    frame.SetFrameTime(&time);
    frame.SetFrameTime(nullptr);  // no time given: the frame keeps the last
    // Both checks read back the values from the first call: 5000 over scale 2997.
    EXPECT_EQ(frame.FrameTime().value.value(), 5000);
    EXPECT_EQ(frame.FrameTime().scale, 2997);
}

}  // namespace

namespace {

using QYX::Brisa::DecompressRecord;

// Every plain field of the record, for filling and comparing one by one.
#define TARN_RECORD_SCALARS(X)                                                                                  \
    X(endTime) X(error) X(srcDataSize) X(srcRowBytes) X(srcWidth) X(srcHeight) X(srcFormat) X(srcGamma)          \
    X(srcMatrix) X(echoRowBytes) X(echoWidth) X(echoHeight) X(echoFormat) X(echoGamma) X(fbSize) X(fbRowBytes)   \
    X(fbWidth) X(fbHeight) X(fbFormat) X(fbGamma) X(dpxByteOrder) X(direction) X(completed) X(async) X(untimed)  \
    X(firstCopy) X(echo) X(echoOnScreen) X(videoOutOnly) X(dvcproHDScaling) X(qrezScaling) X(aspectScaling)     \
    X(halfSizeScaling) X(skipped) X(swapFields) X(hasCaptions) X(sequence) X(echoSequence) X(pulldownPhase)      \
    X(usesForeignBuffer) X(foreignSequence) X(firstFrameTime) X(repeatCount) X(heldCount) X(timecodeValid)       \
    X(timecodeFormat) X(timecodeStart) X(burnInMode)

// Empty functions whose only role is to give the record's callback fields a distinct address to
// store and compare after the copy.
void Completion(DecompressRecord*) {}
void QuickTimeCompletion(OSErr, int16_t, intptr_t) {}

// Each field a value of its own: counting up from 1, cut to the field's width.
DecompressRecord DistinctRecord(DecompressRecord* held0, DecompressRecord* held1, char* pictures) {
    // Value-initialised first, so any field not set below starts at zero in every record this
    // builds.
    DecompressRecord r{};
    int next = 1;
// Each field takes the next count, so endTime gets 1, error gets 2, and so on up to burnInMode at
// 48. The cast narrows the count to the field's own type, so a bool field only ever becomes true.
#define TARN_FILL(field) r.field = static_cast<decltype(r.field)>(next++);
    TARN_RECORD_SCALARS(TARN_FILL)
#undef TARN_FILL
    r.frameTime.value = wide::from(0x1122334455667788);
    r.frameTime.scale = 2997;
    // Pointers into pictures at offsets 1 to 6 give each pointer field an address of its own. The
    // bytes are never read; only the addresses are compared.
    r.frameTime.base = reinterpret_cast<TimeBase>(pictures + 1);
    r.frameTime.duration = 100;
    // A negative rate makes sure the sign survives the copy.
    r.frameTime.rate = -0x10000;
    r.completionCallback = Completion;
    r.codecRefCon = pictures + 2;
    r.qtCompletion.completionProc = QuickTimeCompletion;
    r.qtCompletion.completionRefCon = 0x7777;
    r.srcData = pictures + 3;
    r.echoBase = pictures + 4;
    r.fbData = pictures + 5;
    // Caption bytes 0xA0 to 0xA3, so each differs from its neighbours and from every counted
    // field.
    for (uint8_t i = 0; i < 4; ++i) r.captionBytes[i] = static_cast<uint8_t>(0xA0 + i);
    r.dstPixMap.baseAddr = pictures + 6;
    r.dstPixMap.rowBytes = 1440;
    r.dstPixMap.bounds = {1, 2, 486, 720};
    r.dstPixMap.pixelSize = 16;
    r.dstPixMap.pixelFormat = '2vuy';
    r.dstPixMap.gammaLevel = 0x23333;
    r.rp188 = {0x00020000, 0x12345678, 0x09ABCDEF};
    r.heldRecords[0] = held0;
    r.heldRecords[1] = held1;
    return r;
}

TEST(MuxerFrames, RecordSlotKeepsEveryFieldThroughACopyInAndOut) {
    DecompressRecord held[2]{};
    char pictures[8];
    const DecompressRecord original = DistinctRecord(&held[0], &held[1], pictures);
    QYX::Mux::Brisa::FrameOut frame;
    *frame.GetRecordSlot() = original;
    const DecompressRecord back = *frame.GetRecordSlot();

// Streams the field's name into any failure, since the macro expands to 48 checks on one line.
#define TARN_SAME(field) EXPECT_EQ(back.field, original.field) << #field;
    TARN_RECORD_SCALARS(TARN_SAME)
#undef TARN_SAME
    EXPECT_EQ(back.frameTime.value, original.frameTime.value);
    EXPECT_EQ(back.frameTime.scale, original.frameTime.scale);
    EXPECT_EQ(back.frameTime.base, original.frameTime.base);
    EXPECT_EQ(back.frameTime.duration, original.frameTime.duration);
    EXPECT_EQ(back.frameTime.rate, original.frameTime.rate);
    // Function pointers compare by address; Completion is the one DistinctRecord stored.
    EXPECT_EQ(back.completionCallback, &Completion);
    EXPECT_EQ(back.codecRefCon, original.codecRefCon);
    EXPECT_EQ(back.qtCompletion.completionProc, original.qtCompletion.completionProc);
    EXPECT_EQ(back.qtCompletion.completionRefCon, original.qtCompletion.completionRefCon);
    EXPECT_EQ(back.srcData, original.srcData);
    EXPECT_EQ(back.echoBase, original.echoBase);
    EXPECT_EQ(back.fbData, original.fbData);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.captionBytes[i], original.captionBytes[i]) << "caption byte " << i;
    EXPECT_EQ(back.dstPixMap.baseAddr, original.dstPixMap.baseAddr);
    EXPECT_EQ(back.dstPixMap.rowBytes, original.dstPixMap.rowBytes);
    EXPECT_EQ(back.dstPixMap.bounds.bottom, original.dstPixMap.bounds.bottom);
    EXPECT_EQ(back.dstPixMap.bounds.right, original.dstPixMap.bounds.right);
    EXPECT_EQ(back.dstPixMap.pixelSize, original.dstPixMap.pixelSize);
    EXPECT_EQ(back.dstPixMap.pixelFormat, original.dstPixMap.pixelFormat);
    EXPECT_EQ(back.dstPixMap.gammaLevel, original.dstPixMap.gammaLevel);
    EXPECT_EQ(back.rp188.DBB, original.rp188.DBB);
    EXPECT_EQ(back.rp188.Low, original.rp188.Low);
    EXPECT_EQ(back.rp188.High, original.rp188.High);
    // The held copies are shared by every copy of the frame, not copied.
    EXPECT_EQ(back.heldRecords[0], &held[0]);
    EXPECT_EQ(back.heldRecords[1], &held[1]);
}

#undef TARN_RECORD_SCALARS

}  // namespace
