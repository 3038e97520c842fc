/*
 * Checks the DV codecs that RegisterDVCodecs installs, going through the image compression
 * sequence calls for each profile in kProfiles. A '2vuy' World is filled from a function of the
 * pixel, Compress turns it into one frame, and Decompress draws a frame into another World with a
 * timed call that must report its completion exactly once. The tests check frame sizes and the DIF
 * sequence headers, how far pictures drift on a round trip, and that frames and pictures match a
 * one-thread libavcodec coder byte for byte. They also check that packs written into a frame leave
 * its picture alone, that refused input leaves the destination untouched, and how pictures are
 * drawn scaled or into ARGB. The packing between '2vuy' and the planar layouts is checked as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quicktime/dv/dvcodecs.h"
#include "quicktime/dv/dvpacking.h"
#include "quicktime/dv/dvprofiles.h"
#include "quicktime/dv/ffmpegobjects.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"

using quicktime::dv::kDIFSequenceSize;
using quicktime::dv::kProfiles;
using quicktime::dv::Profile;

namespace {

// A '2vuy' world that owns its pixels.
class World {
public:
    // The bounds start at 0,0, so width() and height() can read right and bottom directly.
    World(int width, int height, OSType format = '2vuy') {
        const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        EXPECT_EQ(QTNewGWorld(&world_, format, &bounds), noErr);
    }
    ~World() { DisposeGWorld(world_); }
    // Copying is removed because two copies would both dispose the same GWorld.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    GWorldPtr get() const { return world_; }
    PixMapHandle pixMap() const { return GetGWorldPixMap(world_); }
    // Dereferences the pixmap handle on each call instead of keeping a pointer.
    const PixMap& pm() const { return **pixMap(); }
    // Steps by rowBytes rather than by width, because a row can be padded past its 2 bytes per
    // '2vuy' pixel.
    uint8_t* row(int y) const { return reinterpret_cast<uint8_t*>(pm().baseAddr) + y * pm().rowBytes; }
    int width() const { return pm().bounds.right; }
    int height() const { return pm().bounds.bottom; }

    // Each pair's Cb Y' Cr Y' from a function of the pixel.
    template <typename F>
    void Fill(F sample) {
        // A '2vuy' pair is four bytes, Cb Y' Cr Y'. The two chroma samples come from the even
        // pixel, and the second Y' comes from x + 1. Channel 0 is Cb, 1 is Y' and 2 is Cr. For
        // example, x = 4 writes bytes 8 to 11 of the row as Cb(4), Y'(4), Cr(4), Y'(5). The widths
        // used in these tests are all even.
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); x += 2) {
                uint8_t* p = row(y) + 2 * x;
                p[0] = sample(x, y, 0);
                p[1] = sample(x, y, 1);
                p[2] = sample(x, y, 2);
                p[3] = sample(x + 1, y, 1);
            }
        }
    }

private:
    // Stays null until QTNewGWorld succeeds in the constructor.
    GWorldPtr world_ = nullptr;
};

class DVCodecsTest : public ::testing::Test {
protected:
    // Each test starts from a registry that holds only the DV codecs.
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        quicktime::RegisterDVCodecs();
        // A zeroed description that CompressSequenceBegin fills in. The first test reads its type,
        // vendor, depth, size and dimensions.
        desc_ = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    }
    void TearDown() override {
        DisposeHandle(reinterpret_cast<Handle>(desc_));
        quicktime::ResetComponentsForTests();
    }

    // Compresses the world's picture into a frame of the type.
    std::vector<char> Compress(const World& src, OSType type, OSErr* result = nullptr) {
        // Compresses one frame with default options into a 1 MiB buffer, then trims the buffer to
        // the size the codec reports.
        ImageSequence seq = 0;
        OSErr err = CompressSequenceBegin(&seq, src.pixMap(), nullptr, nullptr, nullptr, 0, type, anyCodec,
                                          codecNormalQuality, 0, 0, nullptr, 0, desc_);
        std::vector<char> data;
        if (err == noErr) {
            data.resize(1 << 20);
            int32_t size = 0;
            err = CompressSequenceFrame(seq, src.pixMap(), nullptr, 0, data.data(), &size, nullptr, nullptr);
            // On any failure the result is empty, which is what callers test for, and the error
            // goes to *result.
            data.resize(err == noErr ? static_cast<size_t>(size) : 0);
            CDSequenceEnd(seq);
        }
        if (result) *result = err;
        return data;
    }

    // Builds its own description that holds only the size and the type, with every other field
    // zeroed. A negative size hands over the whole buffer, while a smaller size hands over only
    // the start of the frame, as the short-frame test does with 119999.
    OSErr Decompress(std::vector<char>& data, OSType type, const World& dst, int32_t size = -1) {
        ImageDescriptionHandle desc =
            reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
        (*desc)->idSize = sizeof(ImageDescription);
        (*desc)->cType = type;
        ImageSequence seq = 0;
        OSErr err = DecompressSequenceBeginS(&seq, desc, data.data(), static_cast<int32_t>(data.size()), dst.get(),
                                             nullptr, nullptr, nullptr, 0, nullptr, 0, codecMaxQuality,
                                             bestSpeedCodec);
        if (err == noErr) {
            // A timed frame with a completion, as the playback codec's
            // conversion of foreign frames and the player's still frames
            // both reach the codec through this call.
            ICMFrameTimeRecord time;
            // Any timed record will do here. What matters is that the call takes the timed path.
            time.scale = 2997;
            time.duration = 100;
            time.rate = 0x10000;
            int completions = 0;
            // Starts at 1, which is not noErr, so the check below fails if the proc never ran on a
            // successful call.
            OSErr completed = 1;
            struct Done {
                int* count;
                OSErr* result;
                // The refcon carries the Done record back, so the proc can count its calls and
                // keep the result it was given.
                static void Proc(OSErr result, int16_t, intptr_t refcon) {
                    auto* done = reinterpret_cast<Done*>(refcon);
                    ++*done->count;
                    *done->result = result;
                }
            } done{&completions, &completed};
            ICMCompletionProcRecord record{Done::Proc, reinterpret_cast<intptr_t>(&done)};
            err = DecompressSequenceFrameWhen(seq, data.data(),
                                              size < 0 ? static_cast<int32_t>(data.size()) : size, 0, nullptr,
                                              &record, &time);
            // The completion must already have run, once, by the time the call returns, and its
            // result must match the returned error on failure as well as on success.
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(completed, err);
            CDSequenceEnd(seq);
        }
        DisposeHandle(reinterpret_cast<Handle>(desc));
        return err;
    }

    // The largest and mean difference of every byte of two worlds.
    static std::pair<int, double> Difference(const World& a, const World& b) {
        // Walks 2 * width bytes per row, which is every Y', Cb and Cr byte of a '2vuy' line. The
        // mean divides by that same count, 691200 bytes for 720x480. The dimensions of a are used
        // for both worlds.
        int worst = 0;
        double total = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < 2 * a.width(); ++x) {
                const int d = std::abs(a.row(y)[x] - b.row(y)[x]);
                worst = std::max(worst, d);
                total += d;
            }
        }
        return {worst, total / (2.0 * a.width() * a.height())};
    }

    ImageDescriptionHandle desc_ = nullptr;
};

// A flat picture: Cb 100, Y' 110 and Cr 150 everywhere.
const auto kFlat = [](int, int, int c) -> uint8_t { return c == 1 ? 110 : c == 0 ? 100 : 150; };

}  // namespace

TEST_F(DVCodecsTest, EveryTypeGivesWholeDIFSequencesAndTheDisplayedRaster) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        World src(p.displayWidth, p.displayHeight);
        src.Fill(kFlat);
        const std::vector<char> data = Compress(src, p.type);
        // The compressed frame must be exactly the profile's frame size, neither padded nor cut
        // short.
        ASSERT_EQ(static_cast<int32_t>(data.size()), p.frameSize);
        EXPECT_EQ((*desc_)->cType, p.type);
        EXPECT_EQ((*desc_)->vendor, static_cast<OSType>('appl'));
        EXPECT_EQ((*desc_)->depth, 24);
        EXPECT_EQ((*desc_)->dataSize, p.frameSize);
        EXPECT_EQ((*desc_)->width, p.displayWidth);
        EXPECT_EQ((*desc_)->height, p.displayHeight);

        // Channel after channel of 10 (60 Hz) or 12 (50 Hz) sequences, each
        // opened by its header block numbered in its channel.
        const bool fiftyHz = p.periodNumerator == 1 && (p.periodDenominator == 25 || p.periodDenominator == 50);
        const int perChannel = fiftyHz ? 12 : 10;
        // The frame must hold a whole number of channels of sequences.
        const int sequences = p.frameSize / kDIFSequenceSize;
        EXPECT_EQ(sequences % perChannel, 0);
        for (int s = 0; s < sequences; ++s) {
            const auto* header = reinterpret_cast<const uint8_t*>(data.data()) + s * kDIFSequenceSize;
            ASSERT_EQ(header[0] & 0xE0, 0x00) << "sequence " << s;  // header section
            // The high nibble of byte 1 counts the sequences within their channel and starts again
            // at 0 in each channel. With 10 per channel, sequence 13 carries 3.
            ASSERT_EQ(header[1] >> 4, s % perChannel) << "sequence " << s;
        }
    }
}

TEST_F(DVCodecsTest, PicturesRoundTripWithinTolerance) {
    struct Picture {
        const char* name;
        uint8_t (*sample)(int x, int y, int c);
        int worst;
        double mean;
    };
    const Picture pictures[] = {
        {"flat", [](int, int, int c) -> uint8_t { return c == 1 ? 110 : c == 0 ? 100 : 150; }, 1, 0.05},
        // Luma and Cb ramp across, Cr ramps down: DV's quantiser and the
        // chroma averaging leave a level or two here and there.
        {"ramp",
         [](int x, int y, int c) -> uint8_t {
             // Luma climbs from 16 toward 235 across 1920 pixels, so narrower coded widths get
             // only part of the ramp. For example, x = 960 gives 16 + 210240 / 1920 = 125.
             return static_cast<uint8_t>(c == 1 ? 16 + x * 219 / 1920 : c == 0 ? 40 + x * 176 / 1920 : 40 + y * 176 / 1080);
         },
         3, 0.25},
    };
    for (const Profile& p : kProfiles) {
        for (const Picture& picture : pictures) {
            SCOPED_TRACE(std::string(p.name) + ", " + picture.name);
            // Uses the coded size for both worlds so Difference compares them at the same
            // dimensions.
            World src(p.codedWidth, p.codedHeight);
            src.Fill(picture.sample);
            std::vector<char> data = Compress(src, p.type);
            ASSERT_EQ(static_cast<int32_t>(data.size()), p.frameSize);
            World out(p.codedWidth, p.codedHeight);
            ASSERT_EQ(Decompress(data, p.type, out), noErr);
            const auto [worst, mean] = Difference(src, out);
            // Each picture has its own limit: 1 level worst and 0.05 mean for flat, 3 and 0.25 for
            // the ramp.
            EXPECT_LE(worst, picture.worst);
            EXPECT_LE(mean, picture.mean);
        }
    }
}

namespace {

// libavcodec's DV coder of the profile on the calling thread alone.
quicktime::dv::CodecContextPtr OneThreadCoder(const Profile& p, bool encoder) {
    // Returns a context opened on the DV encoder or decoder, set up with the profile's coded size,
    // sampling, frame period and interlacing.
    const AVCodec* codec =
        encoder ? avcodec_find_encoder(AV_CODEC_ID_DVVIDEO) : avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    quicktime::dv::CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = p.codedWidth;
    context->height = p.codedHeight;
    context->pix_fmt = quicktime::dv::PixelFormatOf(p.sampling);
    context->time_base = {p.periodNumerator, p.periodDenominator};
    if (p.interlaced) context->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    // A single thread gives the reference bytes that the codec's threaded output must equal.
    context->thread_count = 1;
    // A failed open is only recorded, and the context is still returned.
    EXPECT_GE(avcodec_open2(context.get(), codec, nullptr), 0);
    return context;
}

}  // namespace

// The HD types code on slice threads: their frames and pictures must be the
// bytes one thread gives.
TEST_F(DVCodecsTest, FramesAndPicturesAreThoseOfOneThread) {
    // The modulo terms make the values wrap, so neighbouring pixels and lines differ across the
    // whole picture.
    const auto ramp = [](int x, int y, int c) -> uint8_t {
        return static_cast<uint8_t>(c == 1 ? 16 + (x * 7 + y * 3) % 219 : c == 0 ? 40 + x % 176 : 40 + y % 176);
    };
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        const auto encoder = OneThreadCoder(p, true);
        const quicktime::dv::FramePtr frame(av_frame_alloc());
        frame->width = p.codedWidth;
        frame->height = p.codedHeight;
        // Uses the encoder's own pixel format so the buffer's planes match what it expects and
        // PlanesOf can describe them.
        frame->format = encoder->pix_fmt;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        quicktime::dv::Planes planes;
        ASSERT_TRUE(quicktime::dv::PlanesOf(*frame, &planes));
        World src(p.codedWidth, p.codedHeight);
        src.Fill(ramp);
        // The same packing the codec uses fills the reference frame, so any mismatch below comes
        // from the coding and not from the conversion.
        quicktime::dv::PackedToPlanes(src.row(0), src.pm().rowBytes, planes);
        const quicktime::dv::PacketPtr packet(av_packet_alloc());
        ASSERT_GE(avcodec_send_frame(encoder.get(), frame.get()), 0);
        ASSERT_GE(avcodec_receive_packet(encoder.get(), packet.get()), 0);
        std::vector<char> data = Compress(src, p.type);
        ASSERT_EQ(static_cast<int32_t>(data.size()), p.frameSize);
        ASSERT_EQ(packet->size, p.frameSize);
        // The codec's frame must equal the one-thread encoder's packet byte for byte.
        EXPECT_EQ(std::memcmp(packet->data, data.data(), data.size()), 0);

        World out(p.codedWidth, p.codedHeight);
        ASSERT_EQ(Decompress(data, p.type, out), noErr);
        // The one-thread decoder's picture, repacked into '2vuy', is the expected output. A worst
        // difference of 0 means every byte is equal.
        const auto decoder = OneThreadCoder(p, false);
        const quicktime::dv::PacketPtr in(av_packet_alloc());
        ASSERT_GE(av_new_packet(in.get(), p.frameSize), 0);
        std::memcpy(in->data, data.data(), data.size());
        const quicktime::dv::FramePtr picture(av_frame_alloc());
        ASSERT_GE(avcodec_send_packet(decoder.get(), in.get()), 0);
        ASSERT_GE(avcodec_receive_frame(decoder.get(), picture.get()), 0);
        ASSERT_TRUE(quicktime::dv::PlanesOf(*picture, &planes));
        World expected(p.codedWidth, p.codedHeight);
        quicktime::dv::PlanesToPacked(planes, expected.row(0), expected.pm().rowBytes);
        EXPECT_EQ(Difference(out, expected).first, 0);
    }
}

namespace {

// VAUX pack j of block k (3 to 5) of a sequence, and the pack of subcode
// sync block i of subcode block b (1 or 2).
char* VauxPack(char* sequence, int k, int j) { return sequence + 80 * k + 3 + 5 * j; }
// Blocks are 80 bytes each. VAUX packs are 5 bytes apart starting 3 bytes into block k, and
// subcode packs are 8 bytes apart starting 6 bytes into block b. For example, VauxPack(s, 3, 7) is
// s + 278 and SubcodePack(s, 1, 3) is s + 110.
char* SubcodePack(char* sequence, int b, int i) { return sequence + 80 * b + 6 + 8 * i; }

}  // namespace

TEST_F(DVCodecsTest, CaptionAndTimecodePacksSurviveADecodeAndLeaveThePicture) {
    for (OSType type : {OSType('dvc '), OSType('dvhp')}) {
        const Profile& p = *quicktime::dv::FindProfile(type);
        SCOPED_TRACE(p.name);
        World src(p.codedWidth, p.codedHeight);
        src.Fill([](int x, int y, int c) -> uint8_t { return static_cast<uint8_t>(c == 1 ? 16 + (x + y) % 200 : 128); });
        std::vector<char> data = Compress(src, type);
        ASSERT_EQ(static_cast<int32_t>(data.size()), p.frameSize);
        World plain(p.codedWidth, p.codedHeight);
        // Decodes the untouched frame first, to compare against once the packs are written.
        ASSERT_EQ(Decompress(data, type, plain), noErr);

        const char caption[5] = {0x65, 0x14, 0x2C, 0x14, static_cast<char>(0xAE)};
        const char timecode[5] = {0x13, 0x04, 0x03, 0x02, 0x01};
        // Every sequence gets the caption in pack 7 of VAUX block 3, and the timecode in packs 3
        // and 5 of both subcode blocks.
        for (int s = 0; s < p.frameSize / kDIFSequenceSize; ++s) {
            char* sequence = data.data() + s * kDIFSequenceSize;
            std::memcpy(VauxPack(sequence, 3, 7), caption, 5);
            for (int b : {1, 2}) {
                for (int i : {3, 5}) std::memcpy(SubcodePack(sequence, b, i), timecode, 5);
            }
        }
        // A copy taken to show that decoding leaves its input bytes unchanged.
        const std::vector<char> written = data;
        World packed(p.codedWidth, p.codedHeight);
        ASSERT_EQ(Decompress(data, type, packed), noErr);
        EXPECT_EQ(data, written);
        // The written packs must not change a single byte of the picture.
        EXPECT_EQ(Difference(plain, packed).first, 0);
    }
}

TEST_F(DVCodecsTest, RefusedSizesShortFramesAndBadDataDrawNothing) {
    // 'dvc ' takes only its own 720x480 raster, so both 640x480 and 720x576 give codecErr with no
    // frame.
    World odd(640, 480);
    OSErr err = noErr;
    EXPECT_TRUE(Compress(odd, 'dvc ', &err).empty());
    EXPECT_EQ(err, codecErr);
    World pal(720, 576);
    EXPECT_TRUE(Compress(pal, 'dvc ', &err).empty());
    EXPECT_EQ(err, codecErr);

    World src(720, 480);
    src.Fill(kFlat);
    std::vector<char> data = Compress(src, 'dvc ');
    // 120000 bytes is the 'dvc ' frame size. The 119999-byte call below is one short of it.
    ASSERT_EQ(data.size(), 120000u);
    World out(720, 480);
    // Fills the destination with 0xEE so that any write by a failed decode shows up in the last
    // check.
    std::memset(out.row(0), 0xEE, static_cast<size_t>(out.pm().rowBytes) * 480);
    EXPECT_EQ(Decompress(data, 'dvc ', out, 119999), codecErr);
    // A frame of the right size that is not DV at all.
    std::vector<char> junk(120000, static_cast<char>(0xFF));
    EXPECT_EQ(Decompress(junk, 'dvc ', out), codecErr);
    // A 'dvc ' frame handed over as DVCPRO HD is too short for its type.
    EXPECT_EQ(Decompress(data, 'dvh6', out), codecErr);
    // 1440 bytes is a full 720-pixel '2vuy' row.
    for (int y = 0; y < 480; ++y) {
        ASSERT_TRUE(std::all_of(out.row(y), out.row(y) + 1440, [](uint8_t b) { return b == 0xEE; })) << "row " << y;
    }
}

TEST_F(DVCodecsTest, DrawsScaledAndInARGB) {
    World src(1280, 1080);
    src.Fill([](int, int, int c) -> uint8_t { return c == 1 ? 180 : 128; });
    std::vector<char> data = Compress(src, 'dvh6');
    ASSERT_EQ(data.size(), 480000u);

    // A half-size destination of 640x540, which is 1280 bytes per row. Odd bytes must be Y' 180
    // and even bytes chroma 128, within 1.
    World half(640, 540);
    ASSERT_EQ(Decompress(data, 'dvh6', half), noErr);
    for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 1280; ++x) ASSERT_NEAR(half.row(y)[x], x % 2 ? 180 : 128, 1) << y << "," << x;
    }
    // A destination of 1920x1080, wider than the 1280 coded pixels.
    World argb(1920, 1080, k32ARGBPixelFormat);
    ASSERT_EQ(Decompress(data, 'dvh6', argb), noErr);
    // Grey 180 in video range is about 190 in full-range RGB.
    const uint8_t* pixel = argb.row(500) + 4 * 960;
    // Byte 0 of each ARGB pixel is alpha, and it must be fully opaque.
    EXPECT_EQ(pixel[0], 0xFF);
    for (int c = 1; c < 4; ++c) EXPECT_NEAR(pixel[c], 191, 3);
    // Other destinations are not drawn.
    World rgba(1280, 1080, 'RGBA');
    // 'RGBA' is refused with noCodecErr instead of being drawn.
    EXPECT_EQ(Decompress(data, 'dvh6', rgba), noCodecErr);
}

TEST(DVPacking, PlanesAreWhatTheSamplingRulesSayAtAnyWidth) {
    using quicktime::dv::Planes;
    using quicktime::dv::Sampling;
    // Widths of whole 16-pixel runs, of runs and a tail, and of a tail alone.
    for (int width : {32, 52, 12}) {
        for (Sampling sampling : {Sampling::k411, Sampling::k420, Sampling::k422}) {
            SCOPED_TRACE(std::to_string(width) + " wide, sampling " + std::to_string(static_cast<int>(sampling)));
            constexpr int kHeight = 8;
            // A byte pattern that changes from byte to byte, so that a misplaced or swapped sample
            // shows.
            std::vector<uint8_t> packed(static_cast<size_t>(width) * 2 * kHeight);
            for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(i * 37 + i / 7);
            // With 4:1:1 one chroma sample covers 4 pixels and otherwise 2. Width 52 gives 13
            // samples for 4:1:1 and 26 for the others.
            const int chromaWidth = sampling == Sampling::k411 ? width / 4 : width / 2;
            const int chromaHeight = sampling == Sampling::k420 ? kHeight / 2 : kHeight;
            // The chroma planes are 64 bytes per row, wider than any chroma row tested here.
            std::vector<uint8_t> y(static_cast<size_t>(width) * kHeight), cb(64 * 8), cr(64 * 8);
            const Planes planes{y.data(), cb.data(), cr.data(), width, 64, width, kHeight, sampling};
            quicktime::dv::PackedToPlanes(packed.data(), width * 2, planes);

            // Byte c of pixel x on a line. For an even x, 0 is Cb, 1 is Y' and 2 is Cr.
            auto at = [&](int line, int x, int c) { return packed[static_cast<size_t>(line * width * 2 + 2 * x + c)]; };
            // Rounds halves up: average(3, 4) is 4.
            auto average = [](int a, int b) { return (a + b + 1) / 2; };
            for (int line = 0; line < kHeight; ++line) {
                for (int x = 0; x < width; ++x) ASSERT_EQ(y[line * width + x], at(line, x, 1)) << line << "," << x;
            }
            for (int line = 0; line < chromaHeight; ++line) {
                for (int c = 0; c < chromaWidth; ++c) {
                    int u, v;
                    if (sampling == Sampling::k411) {
                        // 4:1:1 averages the chroma of the two '2vuy' pairs that a sample covers,
                        // the pairs at pixels 4c and 4c + 2.
                        u = average(at(line, 4 * c, 0), at(line, 4 * c + 2, 0));
                        v = average(at(line, 4 * c, 2), at(line, 4 * c + 2, 2));
                    } else if (sampling == Sampling::k420) {
                        const int a = line / 2 * 4 + line % 2;  // the field's two lines
                        u = average(at(a, 2 * c, 0), at(a + 2, 2 * c, 0));
                        v = average(at(a, 2 * c, 2), at(a + 2, 2 * c, 2));
                    } else {
                        // 4:2:2 keeps the even pixel's samples as they are.
                        u = at(line, 2 * c, 0);
                        v = at(line, 2 * c, 2);
                    }
                    ASSERT_EQ(cb[line * 64 + c], u) << line << "," << c;
                    ASSERT_EQ(cr[line * 64 + c], v) << line << "," << c;
                }
            }

            // And back: each chroma sample over the pixels and lines it stands for.
            std::vector<uint8_t> repacked(packed.size());
            // Unpacking writes every chroma sample back over each pixel and line it stands for.
            quicktime::dv::PlanesToPacked(planes, repacked.data(), width * 2);
            for (int line = 0; line < kHeight; ++line) {
                const int chromaLine = sampling == Sampling::k420 ? line / 4 * 2 + line % 2 : line;
                for (int x = 0; x < width; x += 2) {
                    // Under 4:1:1, pixels 0 to 3 share sample 0 and pixels 4 to 7 share sample 1.
                    const int c = sampling == Sampling::k411 ? x / 4 : x / 2;
                    const uint8_t* p = &repacked[static_cast<size_t>(line * width * 2 + 2 * x)];
                    ASSERT_EQ(p[0], cb[chromaLine * 64 + c]) << line << "," << x;
                    ASSERT_EQ(p[1], y[line * width + x]);
                    ASSERT_EQ(p[2], cr[chromaLine * 64 + c]);
                    ASSERT_EQ(p[3], y[line * width + x + 1]);
                }
            }
        }
    }
}

TEST_F(DVCodecsTest, FramesLeaveRoomWhereTheDigitizerWritesItsPacks) {
    // Each VAUX block opens with the source pack, five packs before an empty
    // one (where a caption goes), and the subcode packs are empty.
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        World src(p.codedWidth, p.codedHeight);
        src.Fill(kFlat);
        std::vector<char> data = Compress(src, p.type);
        ASSERT_EQ(static_cast<int32_t>(data.size()), p.frameSize);
        // Every sequence of every profile is checked, not just the first.
        for (int s = 0; s < p.frameSize / kDIFSequenceSize; ++s) {
            char* sequence = data.data() + s * kDIFSequenceSize;
            for (int k = 3; k <= 5; ++k) {
                // Block k's pack 0 is checked against 0x60, and pack 5 is checked against 0xFF.
                ASSERT_EQ(static_cast<uint8_t>(*VauxPack(sequence, k, 0)), 0x60) << "sequence " << s << " block " << k;
                ASSERT_EQ(static_cast<uint8_t>(*VauxPack(sequence, k, 5)), 0xFF) << "sequence " << s << " block " << k;
            }
            // Packs 3 to 5 of both subcode blocks, which include the packs where the caption test
            // writes timecode, must start out as 0xFF.
            for (int b : {1, 2}) {
                for (int i = 3; i <= 5; ++i) {
                    ASSERT_EQ(static_cast<uint8_t>(*SubcodePack(sequence, b, i)), 0xFF) << "sequence " << s;
                }
            }
        }
    }
}
