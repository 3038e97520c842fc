// Sources of other codecs: decompressed by QuickTime into the codec's
// conversion buffers, which travel to the video output and come back free.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pbcodectest.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/play/soundoutput.h"
#include "support/fakecodec.h"

namespace pbcodectest {
namespace {

using QYX::Brisa::DecompressRecord;
using QYX::Mux::Brisa::FrameOut;
using testsupport::FakeCodec;

class ForeignTest : public PlaybackCodecTest {
protected:
    // Registers the DV codecs before the video output opens, so that OpenCodec in Begin can find
    // 'dvh5' and 'dvc '; the output is opened here but only started in Begin.
    void SetUp() override {
        PlaybackCodecTest::SetUp();
        quicktime::RegisterDVCodecs();
        OpenVideoOut();
    }
    // Ends the output first, then requires the muxer to hold no frames and to have seen no bad
    // releases, so every test must take back each frame it queued, through Next or a flush.
    void TearDown() override {
        if (videoOut) {
            EXPECT_EQ(QTVideoOutputEnd(videoOut), noErr);
        }
        EXPECT_EQ(muxer.FramesOut(), 0u);
        EXPECT_EQ(muxer.BadReleases(), 0);
        PlaybackCodecTest::TearDown();
    }
    // A mode other than '2vuy' is selected before the output begins, because the tests with fake
    // RGB codecs need the 'raw ' mode.
    void Begin(OSType subtype, OSType mode = '2vuy') {
        if (mode != '2vuy') SelectMode(mode);
        ASSERT_EQ(QTVideoOutputBegin(videoOut), noErr);
        ASSERT_EQ(OpenCodec(subtype, &codec), noErr);
    }
    // The caller keeps data alive, since the request points into its storage rather than copying
    // it.
    CodecDecompressParams Request(ImageDescriptionHandle description, std::vector<char>& data, intptr_t id) {
        CodecDecompressParams p;
        p.sequence = 1;
        p.imageDescription = description;
        p.data = data.data();
        p.bufferSize = static_cast<int32_t>(data.size());
        // This is the same destination pixel format the hand-over tests use for the card.
        p.dstPixMap.pixelFormat = 'TarX';
        p.completionProcRecord = completions.Record(id);
        return p;
    }
    // The picture is copied before the frame is reported shown, because showing it is what gives
    // the foreign buffer back (BuffersInUse drops to 0 after Next).
    bool Next(DecompressRecord* record = nullptr, std::vector<char>* picture = nullptr) {
        FrameOut frame;
        EXPECT_TRUE(muxer.RequestOutputFrame(&frame));
        const bool some = frame.attachedRecord != 0;
        if (some && record) *record = *frame.GetRecordSlot();
        if (some && picture) {
            const DecompressRecord& r = *frame.GetRecordSlot();
            picture->assign(r.srcData, r.srcData + r.srcDataSize);
        }
        EXPECT_TRUE(muxer.ReportFrameShown(&frame));
        return some;
    }
    // Counts the codec's foreign buffers whose inUse flag is set: frames decoded but not yet shown
    // or flushed.
    int BuffersInUse() const {
        int count = 0;
        for (const auto& status : Globals(codec)->foreignBuffers) count += status.inUse ? 1 : 0;
        return count;
    }

    ComponentInstance codec = nullptr;
    Completions completions;
};

// A 1920 by 1080 DVCPRO HD picture is expected to arrive at 1440 wide, with 1440 * 2 = 2880 row
// bytes because '2vuy' takes two bytes a pixel.
TEST_F(ForeignTest, ADVCProHDFrameDecodesAtItsCodedWidth) {
    Begin('dvh5');
    PatternWorld picture(1920, 1080);
    Description description('dvh5', 1920, 1080);
    std::vector<char> frame = CompressFrame(picture, 'dvh5', description.get());
    ASSERT_FALSE(frame.empty());
    CodecDecompressParams p = Request(description.get(), frame, 1);
    ASSERT_EQ(ImageCodecBandDecompress(codec, &p), noErr);
    // The decoded frame holds one buffer while it waits in the muxer.
    EXPECT_EQ(BuffersInUse(), 1);
    DecompressRecord shown{};
    std::vector<char> pixels;
    ASSERT_TRUE(Next(&shown, &pixels));
    EXPECT_EQ(shown.srcWidth, 1440u);
    EXPECT_EQ(shown.srcHeight, 1080u);
    EXPECT_EQ(shown.srcRowBytes, 2880u);
    EXPECT_EQ(shown.srcFormat, static_cast<OSType>('2vuy'));
    EXPECT_EQ(shown.usesForeignBuffer, 1u);
    EXPECT_NE(shown.foreignSequence, 0);
    // The bytes shown must equal a separate decode of the same compressed frame at 1440 by 1080 in
    // '2vuy'.
    EXPECT_TRUE(pixels == DecodeFrame(frame, description.get(), '2vuy', 1440, 1080)) << "not the layer's decode";
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(BuffersInUse(), 0);
}

// A fake codec that wants 32-bit pixels gets a 32-bit buffer: 64 pixels * 4 bytes = 256 row bytes,
// and 256 * 8 rows, all filled with 0x5A.
TEST_F(ForeignTest, AnRGBCodecDecodesIntoA32BitBuffer) {
    FakeCodec tga('imdc', 'tga ', 'test');
    tga.behaviour.wanted = {32};
    tga.behaviour.fill = 0x5A;
    Begin('tga ', 'raw ');
    Description description('tga ', 64, 8);
    std::vector<char> data(256, 1);
    CodecDecompressParams p = Request(description.get(), data, 1);
    ASSERT_EQ(ImageCodecBandDecompress(codec, &p), noErr);
    DecompressRecord shown{};
    std::vector<char> pixels;
    ASSERT_TRUE(Next(&shown, &pixels));
    EXPECT_EQ(shown.srcFormat, 32u);
    EXPECT_EQ(shown.srcRowBytes, 256u);
    EXPECT_EQ(pixels, std::vector<char>(256 * 8, 0x5A));
    EXPECT_EQ(completions.Of(1).count, 1);
}

TEST_F(ForeignTest, AnimationFramesStartFromTheLastPictureAndCatchUpFramesAreNotShown) {
    FakeCodec rle('imdc', 'rle ', 'test');
    rle.behaviour.wanted = {32};
    rle.behaviour.fill = 0x11;
    Begin('rle ', 'raw ');
    Description description('rle ', 64, 8);
    std::vector<char> data(16, 1);
    // A time of 1 << 30 in scale 2997 is far past anything shown, so the first frame is not taken
    // out before the second is decoded.
    ICMFrameTimeRecord later;
    later.value = wide::from(1 << 30);
    later.scale = 2997;
    later.duration = 100;
    later.rate = 0x10000;
    // The first frame stays queued, so the second takes another buffer.
    CodecDecompressParams first = Request(description.get(), data, 1);
    first.frameTime = &later;
    ASSERT_EQ(ImageCodecBandDecompress(codec, &first), noErr);
    // With drawing off, the second frame's buffer can only hold 0x11 if it started from the
    // picture decoded before it.
    rle.behaviour.draw = false;
    CodecDecompressParams second = Request(description.get(), data, 2);
    ASSERT_EQ(ImageCodecBandDecompress(codec, &second), noErr);
    EXPECT_EQ(BuffersInUse(), 2);
    DecompressRecord shown{};
    std::vector<char> pixels;
    ASSERT_TRUE(Next(&shown, &pixels));
    EXPECT_EQ(pixels, std::vector<char>(256 * 8, 0x11)) << "the delta frame lost the picture before it";

    // A catch-up frame is expected to complete at once with noErr and take no buffer; only the
    // queued first frame still holds one.
    CodecDecompressParams catchUp = Request(description.get(), data, 3);
    catchUp.conditionFlags = codecConditionCatchUpDiff;
    ASSERT_EQ(ImageCodecBandDecompress(codec, &catchUp), noErr);
    EXPECT_EQ(completions.Of(3).count, 1);
    EXPECT_EQ(completions.Of(3).error, noErr);
    EXPECT_EQ(BuffersInUse(), 1);  // the queued first frame's only
    // The flush completes the frame still queued, leaving no buffer in use.
    ASSERT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    EXPECT_EQ(completions.NotOnce(3), std::vector<intptr_t>{});
    EXPECT_EQ(BuffersInUse(), 0);
}

// Ten frames can wait at once: the eleventh and twelfth are refused with codecCantQueueErr.
TEST_F(ForeignTest, TheEleventhFrameInFlightCannotBeQueued) {
    Begin('dvc ');
    PatternWorld picture(720, 480);
    Description description('dvc ', 720, 480);
    std::vector<char> frame = CompressFrame(picture, 'dvc ', description.get());
    ASSERT_FALSE(frame.empty());
    std::vector<ICMFrameTimeRecord> times(12);
    for (intptr_t id = 1; id <= 12; ++id) {
        ICMFrameTimeRecord& t = times[static_cast<size_t>(id - 1)];
        // The high word 1 puts every frame far ahead of play so none leaves the queue; e.g. id 3
        // gives 4294967296 + 300 = 4294967596.
        t.value = wide::from(int64_t{1} << 32 | static_cast<uint32_t>(id * 100));
        t.scale = 2997;
        t.duration = 100;
        t.rate = 0x10000;
        CodecDecompressParams p = Request(description.get(), frame, id);
        p.frameTime = &t;
        const ComponentResult result = ImageCodecBandDecompress(codec, &p);
        if (id <= 10) {
            EXPECT_EQ(result, noErr) << id;
        } else {
            // A refused frame still completes exactly once, with the error and the not-displayable
            // flag.
            EXPECT_EQ(result, codecCantQueueErr) << id;
            EXPECT_EQ(completions.Of(id).count, 1);
            EXPECT_EQ(completions.Of(id).error, codecCantQueueErr);
            EXPECT_EQ(completions.Of(id).flags & codecCompletionNotDisplayable, codecCompletionNotDisplayable);
        }
    }
    EXPECT_EQ(BuffersInUse(), 10);
    ASSERT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    EXPECT_EQ(completions.NotOnce(12), std::vector<intptr_t>{});
    EXPECT_EQ(BuffersInUse(), 0);
}

TEST_F(ForeignTest, AFailedConversionOrARefusalGivesTheBufferBack) {
    FakeCodec tga('imdc', 'tga ', 'test');
    tga.behaviour.wanted = {32};
    // The fake codec's band call fails, so the conversion fails after a buffer was taken.
    tga.behaviour.bandResult = codecErr;
    Begin('tga ', 'raw ');
    Description description('tga ', 64, 8);
    std::vector<char> data(256, 1);
    CodecDecompressParams p = Request(description.get(), data, 1);
    EXPECT_EQ(ImageCodecBandDecompress(codec, &p), codecErr);
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(completions.Of(1).error, codecErr);
    EXPECT_EQ(BuffersInUse(), 0);
    // The buffer was blackened, not left with whatever it held.
    const pbcodec::ForeignSrcBuffStatus& buffer = Globals(codec)->foreignBuffers[0];
    const Ptr pixels = buffer.buffer.load();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(pixels[0]), 0xFF);  // alpha of ARGB black
    EXPECT_EQ(pixels[1], 0);
    // Nothing reached the muxer after the failure.
    EXPECT_FALSE(Next());

    tga.behaviour.bandResult = noErr;
    // With the hardware unavailable, a good conversion is refused by the output and its buffer
    // must still be released.
    muxer.answers.hardwareUnavailable = true;
    CodecDecompressParams q = Request(description.get(), data, 2);
    EXPECT_EQ(ImageCodecBandDecompress(codec, &q), noHardwareErr);
    EXPECT_EQ(completions.Of(2).count, 1);
    EXPECT_EQ(completions.Of(2).error, noHardwareErr);
    EXPECT_EQ(BuffersInUse(), 0);
    muxer.answers.hardwareUnavailable = false;
}

TEST(DVCaptions, TheFirstCaptionPackOfTheAuxiliaryBlocksIsRead) {
    // Block 4 (the second auxiliary block), pack 2.
    constexpr size_t kPack = 4 * 80 + 3 + 2 * 5;
    struct Case {
        OSType format;
        uint32_t size;
        std::array<uint8_t, 4> pack;
        bool found;
        std::array<uint8_t, 4> bytes;
    };
    // The first case reads a byte 0xFF back as 0x80; a size of 399 or the 'dvcp' format yields no
    // captions, and every byte is then 0x80.
    const Case cases[] = {
        {'dvc ', 480, {0x14, 0xFF, 0x20, 0x41}, true, {0x14, 0x80, 0x20, 0x41}},
        {'dv5n', 400, {0x94, 0x2C, 0x80, 0x80}, true, {0x94, 0x2C, 0x80, 0x80}},
        {'dvc ', 399, {0x14, 0x2C, 0x20, 0x41}, false, {0x80, 0x80, 0x80, 0x80}},
        {'dvcp', 480, {0x14, 0x2C, 0x20, 0x41}, false, {0x80, 0x80, 0x80, 0x80}},
    };
    for (const Case& c : cases) {
        std::vector<char> frame(480, 0);
        // Each frame is zeros but for the pack header 0x65 at kPack and its four data bytes after
        // it.
        frame[kPack] = 0x65;
        std::memcpy(&frame[kPack + 1], c.pack.data(), 4);
        DecompressRecord record{};
        record.srcData = frame.data();
        record.srcDataSize = c.size;
        record.srcFormat = c.format;
        pbcodec::GetDVClosedCaptionChars(&record);
        EXPECT_EQ(record.hasCaptions, c.found ? 1 : 0) << c.format << " " << c.size;
        EXPECT_EQ(std::vector<uint8_t>(record.captionBytes, record.captionBytes + 4),
                  std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()))
            << c.format << " " << c.size;
    }
}

}  // namespace
}  // namespace pbcodectest
