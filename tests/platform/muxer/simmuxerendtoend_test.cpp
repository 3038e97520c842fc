// Frames and settings through the simulated card: captured bytes as they stand
// in the card's input memory, played bytes as they land in its output memory,
// applied settings in its registers, seen by a second program too.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "base/byteorder.h"

#include "support/programoutput.h"
#include "classes/mavkcard.h"
#include "simmuxertest.h"

namespace simmuxertest {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::SizeIs;


// Returns the start of one card frame in the card's frame memory, where frames lie end to end at
// CurrentFrameBufferSize bytes each; widening to size_t first keeps the product from wrapping in
// 32 bits, so frame 3 of a 5,529,600-byte frame starts at byte 16,588,800.
const uint8_t* CardFrame(cardsim::SimCard& card, uint32_t frame) {
    return card.FrameMemory() + size_t{frame} * card.CurrentFrameBufferSize();
}

// Captures six frames per format and checks that each buffer handed to the client equals the card
// frame of the latest capture. It then checks that a separate CMAVKCard sees the input frame
// register naming that same card frame.
TEST_F(SimMuxerTest, CapturedFramesReachTheClientAsTheyStandInCardMemory) {
    struct Case {
        MAVKVideoFormat format;
        MAVKFrameBufferFormat buffer;
        size_t frameBytes;
    };
    // Bytes per frame are row bytes times rows: 1440 × 486 for 8-bit 525, and 5120 × 1080 for
    // 10-bit 1080i, where 1920 pixels in whole 48-pixel groups of 128 bytes give 5120.
    const Case cases[] = {
        {MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR, 1440 * 486},
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR, 5120 * 1080},
    };
    for (const Case& c : cases) {
        Restart({});
        Apply(kMuxerInput, c.format, c.buffer);
        // A frame-number signal makes every captured picture differ, which the inequality check
        // after the loop depends on.
        muxer().ChangeSignal([](muxersim::InputSignal& s) { s.SetKind(muxersim::SignalKind::FrameNumber); });
        std::vector<std::vector<uint8_t>> received;
        int matching = 0;
        {
            // The client lives only in this block, so it is destroyed before the received frames
            // and registers are checked.
            FakeClient input(muxer(), kMuxerInput, 1);
            // Each delivered frame is compared with the card frame of the newest capture and then
            // copied; returning false leaves nothing held, unlike the flush test, whose keep
            // returns true and releases the frame itself.
            input.keep = [&](uint32_t, void* frame) {
                const auto* buffer = reinterpret_cast<const uint8_t*>(static_cast<FrameIn*>(frame)->buffer);
                const muxersim::CapturedFrame last = muxer().CapturedFrames().back();
                // The comparison's bool adds 1 for each frame that matches card memory byte for
                // byte.
                matching += std::memcmp(buffer, CardFrame(card(), last.cardFrame), c.frameBytes) == 0;
                received.emplace_back(buffer, buffer + c.frameBytes);
                return false;
            };
            muxer().Step(6);
        }
        ASSERT_THAT(received, SizeIs(6)) << "format " << c.format;
        EXPECT_EQ(matching, 6) << "format " << c.format;
        for (size_t i = 1; i < received.size(); ++i)
            EXPECT_NE(received[i], received[i - 1]) << "frame numbers stamp each picture, format " << c.format;
        uint32_t register1 = 0;
        // This card object is separate from the simulated card the muxer drives, so it reads the
        // register as another reader of the card would.
        CMAVKCard reader(0, false, 0xF);
        reader.GetInputFrame(SimMuxer::kInputChannel, &register1);
        EXPECT_EQ(register1, muxer().CapturedFrames().back().cardFrame);
    }
}

// Plays five distinct pictures with repeat counts. Each card frame must hold its picture while on
// screen, frames must arrive spaced by their predecessor's repeat count, and the output frame
// register must alternate between two card frames.
TEST_F(SimMuxerTest, PlayedFramesStandInCardMemoryEachShownForItsRepeatCount) {
    Apply(kMuxerOutput, MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR);
    constexpr size_t kRowBytes = 5120, kFrameBytes = kRowBytes * 1080;
    const uint32_t repeats[] = {1, 2, 1, 3, 1};
    std::vector<std::vector<char>> pictures;
    for (size_t i = 0; i < std::size(repeats); ++i) {
        pictures.emplace_back(kFrameBytes);
        // Byte b of picture i is b*7 + i*13, truncated to char, so no two pictures are equal; byte
        // 0 runs 0, 13, 26, 39, 52 across the five.
        for (size_t b = 0; b < kFrameBytes; ++b) pictures.back()[b] = static_cast<char>(b * 7 + i * 13);
    }
    size_t next = 0;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = [&](FrameOut& frame) {
        // Once all five pictures are handed out, later fills leave the frame as it came.
        if (next >= pictures.size()) return;
        QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
        record.srcData = pictures[next].data();
        record.srcDataSize = kFrameBytes;
        record.srcRowBytes = kRowBytes;
        record.srcWidth = 1920;
        record.srcHeight = 1080;
        // The low word carries the picture's index, checked against ShownFrames below.
        record.rp188 = {0x20000, static_cast<uint32_t>(next), 0};
        frame.attachedRecord = 2;
        // Sequence numbers start at 1 so that the screen loop can turn them back into picture
        // indices by subtracting 1.
        frame.sequenceNumber = static_cast<uint32_t>(next + 1);
        frame.GetFrameInfo().pixelFormat = 'v210';
        frame.GetFrameInfo().repeatCount = repeats[next];
        ++next;
    };
    // While a frame is on screen its card frame holds its picture.
    std::vector<bool> seen(std::size(repeats), false);
    // The repeats sum to 1+2+1+3+1 = 8 periods, so ten steps give all five pictures time to reach
    // the screen.
    for (int period = 0; period < 10; ++period) {
        muxer().Step(1);
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        ASSERT_FALSE(shown.empty());
        const muxersim::ShownFrame& now = shown.back();
        const size_t i = now.sequenceNumber - 1;
        // Indices beyond the five pictures are skipped, and so are pictures already compared; each
        // picture is therefore checked once, on its first period on screen.
        if (i >= seen.size() || seen[i]) continue;
        seen[i] = true;
        EXPECT_EQ(std::memcmp(CardFrame(card(), now.cardFrame), pictures[i].data(), kFrameBytes), 0) << "frame " << i;
    }
    // Every one of the five pictures must have been seen on screen.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));

    const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
    ASSERT_GE(shown.size(), std::size(repeats));
    std::vector<uint32_t> registerWrites;
    for (size_t i = 0; i < std::size(repeats); ++i) {
        EXPECT_TRUE(shown[i].picture);
        EXPECT_EQ(shown[i].sequenceNumber, i + 1);
        EXPECT_EQ(shown[i].record.rp188.Low, i);
        EXPECT_EQ(shown[i].repeatCount, repeats[i]);
        if (i > 0) {
            // A frame appears as many periods after its predecessor as that predecessor's repeat
            // count; with repeats 1, 2, 1, 3, frames arrive at periods p, p+1, p+3, p+4 and p+7.
            EXPECT_EQ(shown[i].period - shown[i - 1].period, repeats[i - 1]) << "frame " << i;
        }
        registerWrites.push_back(shown[i].cardFrame);
    }
    // The output frame register named each card frame in turn.
    std::vector<uint32_t> written = card().FieldWrites(7, 0xFFFFFFFF);
    // Only the first five writes are compared, one per picture, so writes made after the pictures
    // run out do not count.
    written.resize(std::min(written.size(), std::size(repeats)));
    EXPECT_THAT(written, ElementsAreArray(registerWrites));
    // Two card frames in turn: one on screen, the next being written; the
    // first picture keeps out of frame 0, which the register showed before.
    EXPECT_THAT(registerWrites, ElementsAreArray({1u, 0u, 1u, 0u, 1u}));
}

// Plays one picture, then flushes and holds the next frame back past a vertical before releasing
// it. The released picture must land in a card frame other than the one on air, and that frame
// must still show the first picture.
TEST_F(SimMuxerTest, TheFrameOnAirStaysUntouchedAfterAFlush) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    constexpr size_t kFrameBytes = 1440 * 486;
    std::vector<char> first(kFrameBytes, 0x11), second(kFrameBytes, 0x22);
    FrameOut* kept = nullptr;
    int fills = 0;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = [&](FrameOut& frame) {
        // The first fill takes the 0x11 picture and every later fill takes 0x22, so card memory
        // shows which picture landed where.
        std::vector<char>& picture = fills++ == 0 ? first : second;
        QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
        record.srcData = picture.data();
        record.srcDataSize = kFrameBytes;
        record.srcRowBytes = 1440;
        record.srcHeight = 486;
        frame.attachedRecord = 2;
        frame.sequenceNumber = static_cast<uint32_t>(fills);
        frame.GetFrameInfo().repeatCount = 1;
    };
    muxer().Step(1);
    ASSERT_THAT(muxer().ShownFrames(), SizeIs(1));
    const uint32_t onAir = muxer().ShownFrames().back().cardFrame;

    // A jump while the first picture is on air; the next picture comes back
    // from the client between verticals.
    muxer().FlushOutput(nullptr, 0);
    // Returning true for the new frame holds it with the client, so its picture arrives only when
    // ReleaseFrame is called between verticals.
    output.keep = [&](uint32_t message, void* frame) {
        if (message == kNew) kept = static_cast<FrameOut*>(frame);
        return message == kNew;
    };
    muxer().Step(1);
    ASSERT_NE(kept, nullptr);
    // Clearing keep before releasing means later frames are not held.
    output.keep = nullptr;
    muxer().ReleaseFrame(kept);

    uint32_t shown = 0;
    CMAVKCard reader(0, false, 0xF);
    // After the release, the register still names the on-air frame, and that frame's memory must
    // still hold the 0x11 picture.
    ASSERT_TRUE(reader.GetOutputFrame(SimMuxer::kOutputChannel, &shown));
    EXPECT_EQ(shown, onAir);
    EXPECT_EQ(std::memcmp(CardFrame(card(), shown), first.data(), kFrameBytes), 0)
        << "the next picture landed in the frame on air";
    // At the next vertical the 0x22 picture goes on screen from the other card frame.
    muxer().Step(1);
    const muxersim::ShownFrame next = muxer().ShownFrames().back();
    EXPECT_NE(next.cardFrame, onAir);
    EXPECT_EQ(std::memcmp(CardFrame(card(), next.cardFrame), second.data(), kFrameBytes), 0);
}

// Sends one picture with rows wider than the card's and data ending partway through its last row,
// followed by frames with no picture.
TEST_F(SimMuxerTest, PicturesAreCutToTheCardFrameAndEmptyFramesWriteNothing) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    constexpr size_t kCardRow = 1440;
    // Rows wider than the card's, a picture shorter than the frame.
    constexpr size_t kWideRow = 2000, kRows = 100;
    std::vector<char> wide(kWideRow * kRows);
    for (size_t b = 0; b < wide.size(); ++b) wide[b] = static_cast<char>(b % 251);
    // Every output card frame is filled with 0x5A, so any byte the muxer did not write still reads
    // 0x5A.
    std::memset(card().FrameMemory(), 0x5A, card().CurrentFrameBufferSize() * SimMuxer::kOutputCardFrames);
    int frames = 0;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = [&](FrameOut& frame) {
        // Only the first fill carries a picture; frames++ > 0 is false just once.
        if (frames++ > 0) return;  // then frames without a picture
        QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
        record.srcData = wide.data();
        // 2000 × 100 = 200,000 bytes less 700 leaves 199,300; the last row starts at 198,000 and
        // holds only 1,300 bytes, fewer than the card's 1,440.
        record.srcDataSize = static_cast<uint32_t>(wide.size() - 700);  // the last row ends early
        record.srcRowBytes = kWideRow;
        record.srcHeight = kRows;
        frame.attachedRecord = 1;
        frame.sequenceNumber = 1;
        frame.GetFrameInfo().repeatCount = 1;
    };
    muxer().Step(4);
    const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
    ASSERT_GE(shown.size(), 3u);
    const uint8_t* cardFrame = CardFrame(card(), shown[0].cardFrame);
    // Each of the first 99 card rows must hold the first 1,440 bytes of the matching 2,000-byte
    // source row, so the excess is cut.
    for (size_t row = 0; row + 1 < kRows; ++row)
        ASSERT_EQ(std::memcmp(cardFrame + row * kCardRow, wide.data() + row * kWideRow, kCardRow), 0) << "row " << row;
    const size_t lastRow = (kRows - 1) * kCardRow;
    // The short last row copies its 1,300 bytes; byte 1,300 of that row and row 100, the first
    // below the picture, keep 0x5A.
    EXPECT_EQ(std::memcmp(cardFrame + lastRow, wide.data() + (kRows - 1) * kWideRow, kWideRow - 700), 0);
    EXPECT_EQ(cardFrame[lastRow + kWideRow - 700], 0x5A) << "nothing past srcDataSize";
    EXPECT_EQ(cardFrame[kRows * kCardRow], 0x5A) << "nothing below the picture";

    EXPECT_TRUE(shown[0].picture);
    EXPECT_FALSE(shown[1].picture);
    // The empty frame adds no register write, so the register names the one card frame that was
    // written.
    EXPECT_EQ(shown[1].cardFrame, shown[0].cardFrame) << "the card keeps showing the last picture";
    EXPECT_THAT(card().FieldWrites(7, 0xFFFFFFFF), ElementsAreArray({shown[0].cardFrame}));
}

// The pictures the video output leaves for the card's scaler, each in a
// buffer that ends where its pixels do: flat, they fill the whole card frame
// with their colour, from the codec's buffer or the output's converted one.
TEST_F(SimMuxerTest, ScaledPicturesFillTheWholeCardFrame) {
    struct Case {
        MAVKVideoFormat format;
        MAVKFrameBufferFormat buffer;
        uint32_t width, height;
        OSType pictureFormat;
        std::array<uint8_t, 4> scaling;  // DVCPRO HD, 'Qrez', aspect, half size
        bool converted;                  // in the video output's buffer
    };
    const Case cases[] = {
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR, 1280, 1080, '2vuy', {1, 0, 0, 0}, false},
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR, 1280, 1080, '2vuy', {1, 0, 0, 0}, true},
        {MAVK_FORMAT_720p_5994, MAVK_FBF_8BIT_YCBCR, 960, 720, '2vuy', {1, 0, 0, 0}, true},
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR, 1440, 1080, '2vuy', {0, 0, 1, 0}, true},
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR, 1280, 1080, 'v210', {1, 0, 0, 0}, false},
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR, 640, 540, '2vuy', {1, 0, 0, 1}, false},
        {MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR, 960, 540, '2vuy', {0, 0, 0, 1}, false},
        {MAVK_FORMAT_720p_5994, MAVK_FBF_8BIT_YCBCR, 640, 360, '2vuy', {0, 0, 0, 1}, false},
        {MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR, 360, 243, '2vuy', {0, 0, 0, 1}, false},
        {MAVK_FORMAT_625_5000, MAVK_FBF_8BIT_YCBCR, 360, 288, 'Qrez', {0, 1, 0, 0}, false},
    };
    constexpr uint8_t kPixel[] = {0x40, 0xA0, 0xC0, 0xA0};  // Cb Y' Cr Y'
    // Each case restarts the fixture, fills a flat picture in the case's format, and checks that
    // every component of the card frame carries the same colour.
    for (const Case& c : cases) {
        Restart({});
        Apply(kMuxerOutput, c.format, c.buffer);
        // Whole 'v210' groups of six pixels, the last row without padding.
        const bool v210 = c.pictureFormat == 'v210';
        // In v210, rows are padded to 48-pixel groups of 128 bytes, but the last row holds only
        // whole 6-pixel groups of 16 bytes. At width 1280 that is 27 × 128 = 3,456 per row and 214
        // × 16 = 3,424 for the last row, so the buffer ends exactly at the last pixel.
        const uint32_t rowBytes = v210 ? (c.width + 47) / 48 * 128 : c.width * 2;
        const uint32_t lineBytes = v210 ? (c.width + 5) / 6 * 16 : c.width * 2;
        std::vector<char> picture(size_t{c.height - 1} * rowBytes + lineBytes);
        for (uint32_t y = 0; y < c.height; ++y) {
            char* row = picture.data() + size_t{y} * rowBytes;
            // In v210 each 4-byte word holds three components, so 3,424 bytes give 856 words and
            // 2,568 components; in 2vuy each byte is one component.
            for (uint32_t n = 0; n < (v210 ? lineBytes / 4 * 3 : lineBytes); ++n) {
                const uint32_t value = kPixel[n % 4];
                if (v210) {
                    char* word = row + n / 3 * 4;
                    // Each 8-bit value is widened to 10 bits by shifting left 2 and ORed into its
                    // field of a little-endian word. Component 4 goes into word 1 at bit 10 as
                    // 0xA0 << 2 = 0x280, and ORing works because the vector starts zeroed.
                    store_le32(word, load_le32(word) | (value << 2) << (10 * (n % 3)));
                } else {
                    row[n] = static_cast<char>(value);
                }
            }
        }
        std::memset(card().FrameMemory(), 0x5A, card().CurrentFrameBufferSize() * SimMuxer::kOutputCardFrames);
        bool filled = false;
        FakeClient output(muxer(), kMuxerOutput, 1);
        output.fill = [&](FrameOut& frame) {
            // std::exchange returns the old flag, so only the first fill supplies the picture.
            if (std::exchange(filled, true)) return;
            QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
            (c.converted ? record.fbData : record.srcData) = picture.data();
            (c.converted ? record.fbSize : record.srcDataSize) = static_cast<uint32_t>(picture.size());
            (c.converted ? record.fbRowBytes : record.srcRowBytes) = rowBytes;
            // The codec names a 'Qrez' picture by the size it stands for.
            const uint32_t named = !c.converted && c.pictureFormat == 'Qrez' ? 2 : 1;
            (c.converted ? record.fbWidth : record.srcWidth) = c.width * named;
            (c.converted ? record.fbHeight : record.srcHeight) = c.height * named;
            (c.converted ? record.fbFormat : record.srcFormat) = c.pictureFormat;
            // The four scaling flags come straight from the case's array, in the order its comment
            // gives.
            record.dvcproHDScaling = c.scaling[0];
            record.qrezScaling = c.scaling[1];
            record.aspectScaling = c.scaling[2];
            record.halfSizeScaling = c.scaling[3];
            frame.attachedRecord = 2;
            frame.sequenceNumber = 1;
            frame.GetFrameInfo().repeatCount = 1;
        };
        muxer().Step(2);
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        ASSERT_FALSE(shown.empty());
        ASSERT_TRUE(shown[0].picture) << c.width << "x" << c.height << " on format " << c.format;
        const QYX::Brisa::Settings settings = SettingsFor(c.format, c.buffer, c.buffer);
        // Card-frame geometry comes from the same settings used for the format, so the check
        // covers the whole frame, not just the source size.
        const size_t frameRowBytes = static_cast<size_t>(settings.GetRowBytes(false));
        const uint32_t frameWidth = static_cast<uint32_t>(settings.GetFBWidth(false));
        const uint8_t* frame = CardFrame(card(), shown[0].cardFrame);
        size_t wrong = 0;
        for (int y = 0; y < settings.GetFBHeight(false); ++y) {
            const uint8_t* row = frame + size_t(y) * frameRowBytes;
            for (uint32_t n = 0; n < frameWidth * 2; ++n) {
                // A 10-bit component is read from its field of the word; an 8-bit one is shifted
                // left 2, so both compare against kPixel << 2.
                const uint32_t value = c.buffer == MAVK_FBF_10BIT_YCBCR
                                           ? (load_le32(row + n / 3 * 4) >> (10 * (n % 3))) & 0x3FF
                                           : uint32_t{row[n]} << 2;
                // Any component that differs from the flat colour counts as wrong; the whole frame
                // must match.
                wrong += value != uint32_t{kPixel[n % 4]} << 2;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.width << "x" << c.height << " on format " << c.format;
    }
}

// A picture of another size than its scaling names is not the card's to
// guess at: the frame before stays on air, and the log says why once.
TEST_F(SimMuxerTest, APictureOfAnotherSizeThanItsScalingNamesIsRefusedAndSaidOnce) {
    Apply(kMuxerOutput, MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR);
    // Per the expected log text, DVCPRO HD scaling names 1280 × 1080, so a 1000-pixel-wide picture
    // does not fit it.
    constexpr uint32_t kWidth = 1000, kHeight = 1080;
    std::vector<char> picture(size_t{kWidth} * 2 * kHeight, 0x22);
    std::memset(card().FrameMemory(), 0x5A, card().CurrentFrameBufferSize() * SimMuxer::kOutputCardFrames);
    uint32_t sequence = 0;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = [&](FrameOut& frame) {
        QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
        record.srcData = picture.data();
        record.srcDataSize = static_cast<uint32_t>(picture.size());
        record.srcRowBytes = kWidth * 2;
        record.srcWidth = kWidth;
        record.srcHeight = kHeight;
        record.srcFormat = '2vuy';
        record.dvcproHDScaling = 1;
        frame.attachedRecord = 2;
        frame.sequenceNumber = ++sequence;
        frame.GetFrameInfo().repeatCount = 1;
    };
    muxer().Step(4);
    const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
    ASSERT_GE(shown.size(), 3u);
    // Every frame is refused, so none is reported as carrying a picture.
    for (const muxersim::ShownFrame& f : shown) EXPECT_FALSE(f.picture) << "frame " << f.sequenceNumber;
    // The first byte of each output card frame still holds the 0x5A fill, so no refused picture
    // was written.
    for (uint32_t frame = 0; frame < SimMuxer::kOutputCardFrames; ++frame)
        EXPECT_EQ(CardFrame(card(), frame)[0], 0x5A) << "card frame " << frame;
    std::vector<std::string> said;
    // Several frames are refused, but only one log line may contain "not written".
    for (const muxersim::LoggedLine& line : muxer().LoggedLines())
        if (line.text.find("not written") != std::string::npos) said.push_back(line.text);
    ASSERT_THAT(said, SizeIs(1));
    EXPECT_NE(said[0].find("DVCPRO HD pictures of 1280x1080"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("not one of 1000x1080"), std::string::npos) << said[0];
}

TEST_F(SimMuxerTest, AppliedSettingsStandInTheCardsRegisters) {
    // After Apply, a separate reader must find the format, the frame rate and the buffer format in
    // the card's registers; 1080i at 59.94 fields gives 29.97 frames.
    Apply(kMuxerOutput, MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR);
    CMAVKCard reader(0, false, 0xF);
    MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
    MAVKFrameRate rate = MAVK_FRAMERATE_UNKNOWN;
    MAVKFrameBufferFormat buffer = MAVK_FBF_8BIT_YCBCR;
    ASSERT_TRUE(reader.GetVideoFormat(&format));
    ASSERT_TRUE(reader.GetFrameRate(&rate));
    ASSERT_TRUE(reader.GetFrameBufferFormat(SimMuxer::kOutputChannel, &buffer));
    EXPECT_EQ(format, MAVK_FORMAT_1080i_5994);
    EXPECT_EQ(rate, MAVK_FRAMERATE_2997);
    EXPECT_EQ(buffer, MAVK_FBF_10BIT_YCBCR);
}

// Runs the probe program on the cards of the environment; its output.
std::string Probe(const std::string& arguments) {
    // The probe's path and the arguments are joined into one command line, and the program's
    // output is returned.
    return ProgramOutput(std::string(TARN_CARD_PROBE) + " " + arguments);
}

TEST_F(SimMuxerTest, ASecondProgramReadsTheFormatTheMuxerApplied) {
    // The card keeps its state in this folder; the probe program started below reads the same
    // folder.
    const std::string dir = CardInStateFolder(cardsim::ClockMode::Instant);
    ASSERT_FALSE(dir.empty());
    {
        muxersim::ScopedSimMuxer muxer;
        ASSERT_TRUE(muxer);
        QYX::Brisa::Settings settings = SettingsFor(MAVK_FORMAT_625_5000, MAVK_FBF_8BIT_YCBCR, MAVK_FBF_8BIT_YCBCR);
        muxer->ApplySettings(0, kMuxerOutput, settings);
        // These variables point the probe at the same cards and state folder. They are removed
        // right after the call, so later code does not inherit them.
        setenv("TARN_SIM_CARDS", "8:TARN2", 1);
        setenv("TARN_SIM_STATE_DIR", dir.c_str(), 1);
        char expected[64];
        // The expected register value is read in this process, so a match shows the probe saw the
        // state the muxer wrote.
        std::snprintf(expected, sizeof expected, "board 10174700\nregister %08x\n", muxer->Card().Reg(0));
        EXPECT_EQ(Probe("8 0"), expected);
        unsetenv("TARN_SIM_CARDS");
        unsetenv("TARN_SIM_STATE_DIR");
        // Register 0's low three bits must hold the frame rate that matches 625 at 50 fields.
        EXPECT_EQ(muxer->Card().Reg(0) & 7, static_cast<uint32_t>(MAVK_FRAMERATE_2500));
        EXPECT_THAT(muxer->Violations(), IsEmpty());
    }
    // The folder is removed only after the muxer's scope has ended.
    RemoveStateFolder(dir);
}

// Another program sets the card's state file aside and makes the card
// afresh, in the format it powers up in (1080i): the Muxer moves to the new
// file with the card and applies again what its clients applied, so that a
// 720p movie keeps its mode.
TEST_F(SimMuxerTest, ACardMadeAfreshInANewStateFileGetsTheAppliedSettingsAgain) {
    const std::string dir = CardInStateFolder(cardsim::ClockMode::Instant);
    ASSERT_FALSE(dir.empty());
    {
        muxersim::ScopedSimMuxer muxer;
        ASSERT_TRUE(muxer);
        QYX::Brisa::Settings settings = SettingsFor(MAVK_FORMAT_720p_5994, MAVK_FBF_10BIT_YCBCR, MAVK_FBF_10BIT_YCBCR);
        muxer->ApplySettings(0, kMuxerOutput, settings);
        const std::string path = dir + "/t8-n0.tarnsim";
        // Moving the state file aside makes the next card built on this folder power up in a new
        // file.
        std::filesystem::rename(path, path + ".corrupt");
        {
            // The fresh card is destroyed at the end of its block, leaving its new file behind;
            // PoweredUpHere confirms it made the state itself.
            cardsim::SimCard afresh(MAVKSimCardConfig(BOARD_ID_TARN2), dir, 0);
            ASSERT_TRUE(afresh.PoweredUpHere());
        }
        // The card looks for its file's replacement now and then, at a driver call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (muxer->Card().StateFileMoves() == 0 && std::chrono::steady_clock::now() < deadline) muxer->Step(1);
        ASSERT_EQ(muxer->Card().StateFileMoves(), 1u) << "the card moved";
        muxer->Step(1);
        CMAVKCard reader(0, false, 0xF);
        MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
        MAVKFrameBufferFormat buffer = MAVK_FBF_8BIT_YCBCR;
        // After the move, the registers must hold the 720p format and 10-bit buffer that were
        // applied, not the 1080i format a fresh card starts in.
        ASSERT_TRUE(reader.GetVideoFormat(&format));
        ASSERT_TRUE(reader.GetFrameBufferFormat(SimMuxer::kOutputChannel, &buffer));
        EXPECT_EQ(format, MAVK_FORMAT_720p_5994);
        EXPECT_EQ(buffer, MAVK_FBF_10BIT_YCBCR);
        std::vector<std::string> said;
        for (const muxersim::LoggedLine& line : muxer->LoggedLines()) said.push_back(line.text);
        // The log must hold exactly this one line, and nothing else, for the whole run.
        EXPECT_THAT(said, ElementsAre("SimMuxer: the card moved to a new state file, made afresh: the settings its "
                                      "clients applied are applied again"));
        EXPECT_THAT(muxer->Violations(), IsEmpty());
    }
    RemoveStateFolder(dir);
}

// Runs the muxer probe with no cards, where it must report no muxer, then on a card, where it must
// report it running. The test then reads the card's state from this process.
TEST(SimMuxerProgram, RunsFreeOnTheEnvironmentsCardAndSharesItsFormat) {
    char pattern[] = "/tmp/tarn-muxer-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // TARN_SIM_CARDS is left empty here; the second run appends a card to it.
    const std::string environment = "TARN_SIM_STATE_DIR=" + dir + " TARN_SIM_CARDS=";
    EXPECT_EQ(ProgramOutput(environment + " " + TARN_MUXER_PROBE), "no muxer\n");
    EXPECT_EQ(ProgramOutput(environment + "8:TARN2 " + TARN_MUXER_PROBE + " 33 5 3 3"), "muxer\nrunning\n");

    // The control panel's view of the same card: the format the Muxer applied.
    std::string error;
    // Adding the same card on the same folder lets this process read the state the other program
    // left.
    ASSERT_TRUE(MAVKAddSimCards("8:TARN2", dir, cardsim::ClockMode::Instant, &error)) << error;
    {
        CMAVKCard panel(0, false, 0xF);
        MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
        ASSERT_TRUE(panel.GetVideoFormat(&format));
        // 625_5000 must be the format the muxer program applied.
        EXPECT_EQ(format, MAVK_FORMAT_625_5000);
    }
    // Clearing the bus and deleting the folder keep this card out of later tests.
    cardsim::SimBus::Instance().Clear();
    std::filesystem::remove_all(dir);
}

TEST(SimMuxerWithoutCard, RegistersNoMuxer) {
    // With no simulated card, the scoped muxer tests false.
    muxersim::ScopedSimMuxer muxer;
    EXPECT_FALSE(muxer);
    ComponentDescription looking;
    looking.componentType = 'muxr';
    looking.componentSubType = 'TarX';
    looking.componentManufacturer = 'ZebV';
    // No component with this type, subtype and manufacturer can be found either.
    EXPECT_EQ(FindNextComponent(nullptr, &looking), nullptr);
}

}  // namespace
}  // namespace simmuxertest
