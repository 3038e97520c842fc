/*
 * Tests the platform's picture decompressors by building an ImageDescription, decoding one frame
 * through an image sequence into a fresh GWorld, and reading its pixels back. The
 * PictureDecompressors fixture resets and re-registers the platform components around each test
 * and owns world_. Decode disposes and recreates that world on every call, and At and ExpectBars
 * read whatever the last Decode drew, so each check must follow its own Decode. Synthetic colour
 * bars in '2vuy' and 'v210' cover the YCbCr matrices and scaling. PicturesFromFfmpeg compares
 * against frames the ffmpeg program encodes and decodes, and the last test plays a movie through
 * MoviesTask and through a recording video output.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "movietestsupport.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/pictures/picturecodecs.h"
#include "quicktime/platformcomponents.h"
#include "support/outsidefolder.h"
#include "support/recordingdecompressor.h"
#include "support/recordingvideooutput.h"
#include "support/settableclock.h"

using movietest::ScopedHandle;

namespace {

using RGB = std::array<int, 3>;
using YCbCr = std::array<int, 3>;

// 75 % colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr RGB kBarsRGB[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                            {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
// The same eight bars as 8-bit Y, Cb and Cr under the BT.601 matrix. kBars709 below holds them
// under BT.709 and differs from these everywhere but the white and black bars.
constexpr YCbCr kBars601[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                              {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr YCbCr kBars709[] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                              {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
constexpr int kBarWidth = 8;
// Eight bars of 8 pixels make a 64 × 4 picture.
constexpr int16_t kWidth = 8 * kBarWidth;
constexpr int16_t kHeight = 4;

// Each pass emits one pixel pair as Cb, Y, Cr, Y, the '2vuy' order. The pair always falls inside
// one bar because kBarWidth is even. Rows are 64 × 2 = 128 bytes with no padding, 512 bytes in
// all.
std::vector<char> Bars2vuy(const YCbCr (&bars)[8]) {
    std::vector<char> frame;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            const YCbCr& c = bars[x / kBarWidth];
            for (int v : {c[1], c[0], c[2], c[0]}) frame.push_back(static_cast<char>(v));
        }
    }
    return frame;
}

// 'v210' rows padded to 128 bytes, each group of six pixels in four words.
std::vector<char> BarsV210(const YCbCr (&bars)[8]) {
    // 48 pixels (eight groups of 16 bytes) fill 128 bytes, so a 64-pixel row rounds up to two such
    // blocks: (64 + 47) / 48 × 128 = 256 bytes per row and 1024 for the frame. The bytes after the
    // last group stay zero.
    const int rowBytes = (kWidth + 47) / 48 * 128;
    std::vector<char> frame(static_cast<size_t>(rowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // Groups run while g × 6 < 64, which gives 11 groups or 66 pixels; the min below clamps
        // the last two to pixel 63.
        for (int g = 0; g * 6 < kWidth; ++g) {
            // Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5, ten bits each.
            int samples[12];
            for (int p = 0; p < 6; ++p) {
                const int x = std::min(g * 6 + p, kWidth - 1);
                const YCbCr& c = bars[x / kBarWidth];
                // Luma lands at odd indices. Each even pixel also sets the Cb before and the Cr
                // after its luma, which the following odd pixel shares. Multiplying by 4 widens
                // 8-bit values to 10 bits.
                samples[p * 2 + 1] = c[0] * 4;
                if (p % 2 == 0) {
                    samples[p * 2] = c[1] * 4;
                    samples[p * 2 + 2] = c[2] * 4;
                }
            }
            for (int w = 0; w < 4; ++w) {
                // Three 10-bit samples go into each 32-bit word at bits 0, 10 and 20, leaving the
                // top two bits zero. The word is stored little-endian at byte g × 16 + w × 4 of
                // the row.
                const uint32_t word = static_cast<uint32_t>(samples[w * 3]) | static_cast<uint32_t>(samples[w * 3 + 1]) << 10 |
                                      static_cast<uint32_t>(samples[w * 3 + 2]) << 20;
                store_le32(reinterpret_cast<uint8_t*>(&frame[static_cast<size_t>(y * rowBytes + g * 16 + w * 4)]), word);
            }
        }
    }
    return frame;
}

class PictureDecompressors : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first and then registering gives every test the same set of components,
        // whatever an earlier test registered.
        quicktime::ResetComponentsForTests();
        quicktime::RegisterPlatformComponents();
    }
    void TearDown() override {
        DisposeGWorld(world_);
        // Resetting again keeps components a test added from staying registered for the next test.
        quicktime::ResetComponentsForTests();
    }

    // A description of the type and size, with the extension bytes given.
    static ScopedHandle* Description(ScopedHandle& h, OSType type, int16_t width, int16_t height, int16_t depth = 24) {
        // Resizing to exactly one ImageDescription and zeroing it drops any extensions or fields
        // left from an earlier use of the handle. The raw RGB test relies on this when it reuses
        // one handle for three depths.
        SetHandleSize(h.get(), sizeof(ImageDescription));
        auto** d = h.as<ImageDescription>();
        std::memset(*d, 0, sizeof(ImageDescription));
        (*d)->idSize = sizeof(ImageDescription);
        (*d)->cType = type;
        (*d)->width = width;
        (*d)->height = height;
        (*d)->depth = depth;
        // Returning the handle's address lets a caller build a description and pass it in one
        // expression.
        return &h;
    }

    OSErr Decode(ScopedHandle& desc, std::vector<char> frame, OSType into = k32ARGBPixelFormat, int16_t width = kWidth,
                 int16_t height = kHeight) {
        // Each call replaces the previous world, so the pixels At reads come only from this
        // decode.
        DisposeGWorld(world_);
        const Rect bounds{0, 0, height, width};
        // The world takes the size given here, not the description's, so a smaller world makes the
        // decompressor scale.
        EXPECT_EQ(QTNewGWorld(&world_, into, &bounds), noErr);
        ImageSequence seq = 0;
        OSErr err = DecompressSequenceBeginS(&seq, desc.as<ImageDescription>(), frame.data(),
                                             static_cast<int32_t>(frame.size()), world_, nullptr, nullptr, nullptr, 0,
                                             nullptr, 0, codecNormalQuality, anyCodec);
        // The frame is passed both to begin the sequence and to decompress it. The sequence is
        // ended only if it began, and the first error is returned.
        if (err == noErr) {
            err = DecompressSequenceFrameS(seq, frame.data(), static_cast<int32_t>(frame.size()), 0, nullptr, nullptr);
            CDSequenceEnd(seq);
        }
        return err;
    }

    RGB At(int x, int y) const {
        const PixMap& pm = **GetGWorldPixMap(world_);
        // Reads a 32-bit ARGB world: byte 0 of each pixel is alpha and bytes 1 to 3 are red, green
        // and blue.
        const auto* p = reinterpret_cast<const uint8_t*>(pm.baseAddr + y * pm.rowBytes + x * 4);
        return {p[1], p[2], p[3]};
    }

    // Two points inside each bar, within a few levels of the bar's colour.
    void ExpectBars(int barWidth = kBarWidth) const {
        for (int bar = 0; bar < 8; ++bar) {
            // These points lie 2 pixels in from the bar's left edge and 3 in from its right, away
            // from the edges where neighbouring bars can blend; with the default width of 8 they
            // are x = 2 and 5 in bar 0. Row 1 is sampled, and up to 4 levels of difference are
            // allowed.
            for (int x : {bar * barWidth + 2, bar * barWidth + barWidth - 3}) {
                const RGB got = At(x, 1);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], kBarsRGB[bar][c], 4) << "bar " << bar << " x " << x;
            }
        }
    }

    GWorldPtr world_ = nullptr;
};

}  // namespace

TEST_F(PictureDecompressors, ColourBarsDecodeIntoARGBInTheirMatrix) {
    struct Case {
        const char* name;
        OSType type;
        const YCbCr (&bars)[8];
        bool colr709;
    };
    // Both matrices must come back as the same kBarsRGB. Without an extension, these four-line
    // pictures are expected to be read as BT.601; the 'colr' extension switches them to BT.709.
    const Case cases[] = {
        {"2vuy 601", '2vuy', kBars601, false},
        {"2vuy 709 by its 'colr'", '2vuy', kBars709, true},
        {"v210 601", 'v210', kBars601, false},
        {"v210 709 by its 'colr'", 'v210', kBars709, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHandle desc;
        Description(desc, c.type, kWidth, kHeight);
        if (c.colr709) {
            ScopedHandle nclc(10);
            // An 'nclc' colour atom: the tag followed by three 16-bit values. The cases that add
            // it expect the BT.709 bars.
            const uint8_t bytes[] = {'n', 'c', 'l', 'c', 0, 1, 0, 1, 0, 1};
            std::memcpy(*nclc.get(), bytes, sizeof bytes);
            ASSERT_EQ(AddImageDescriptionExtension(desc.as<ImageDescription>(), nclc.get(), 'colr'), noErr);
        }
        ASSERT_EQ(Decode(desc, c.type == '2vuy' ? Bars2vuy(c.bars) : BarsV210(c.bars)), noErr);
        ExpectBars();
    }
}

TEST_F(PictureDecompressors, BarsScaleIntoASmallerWorld) {
    ScopedHandle desc;
    Description(desc, '2vuy', kWidth, kHeight);
    // The world is 32 × 2, half the size each way, so the decoder must scale the 64 × 4 bars and
    // each bar comes out 4 pixels wide.
    ASSERT_EQ(Decode(desc, Bars2vuy(kBars601), k32ARGBPixelFormat, kWidth / 2, kHeight / 2), noErr);
    ExpectBars(kBarWidth / 2);
}

TEST_F(PictureDecompressors, RGBPicturesOf24And32BitsKeepTheirColours) {
    ScopedHandle desc;
    Description(desc, 'raw ', 2, 1, 24);
    // 24-bit 'raw ' frames are packed R, G, B triples, so 2 pixels take 6 bytes.
    ASSERT_EQ(Decode(desc, {10, 20, 30, 40, 50, 60}, k32ARGBPixelFormat, 2, 1), noErr);
    EXPECT_EQ(At(0, 0), (RGB{10, 20, 30}));
    EXPECT_EQ(At(1, 0), (RGB{40, 50, 60}));
    Description(desc, 'raw ', 2, 1, 32);
    // At 32 bits, each pixel has a leading byte (here -1, that is 0xFF) before R, G and B, and the
    // decoded colour ignores it.
    ASSERT_EQ(Decode(desc, {-1, 1, 2, 3, -1, 4, 5, 6}, k32ARGBPixelFormat, 2, 1), noErr);
    EXPECT_EQ(At(0, 0), (RGB{1, 2, 3}));
    EXPECT_EQ(At(1, 0), (RGB{4, 5, 6}));
    Description(desc, 'raw ', 2, 1, 16);
    // A 16-bit 'raw ' picture is refused with codecErr.
    EXPECT_EQ(Decode(desc, {1, 2, 3, 4}, k32ARGBPixelFormat, 2, 1), codecErr);
}

TEST_F(PictureDecompressors, ShortOrDamagedFramesAreRefusedAndDrawNothing) {
    struct Case {
        OSType type;
        std::vector<char> frame;
    };
    // Each frame is too short or invalid for its type: the '2vuy' frame is one byte under its 512,
    // 'v210' has 100 of 1024 bytes, 'raw ' at the default depth of 24 has 5 of 768, the 'jpeg'
    // bytes hold no JPEG data, and 'mjpa' is empty.
    const Case cases[] = {
        {'2vuy', std::vector<char>(kWidth * 2 * kHeight - 1, 0x50)},
        {'v210', std::vector<char>(100, 0x50)},
        {'raw ', std::vector<char>(5, 0x50)},
        {'jpeg', std::vector<char>(500, 0x50)},
        {'mjpa', {}},
    };
    for (const Case& c : cases) {
        ScopedHandle desc;
        Description(desc, c.type, kWidth, kHeight);
        EXPECT_EQ(Decode(desc, c.frame), codecErr) << std::string(reinterpret_cast<const char*>(&c.type), 4);
        // Decode makes a new world for each case, so black at (5,1) shows that the refused frame
        // drew nothing there.
        EXPECT_EQ(At(5, 1), (RGB{0, 0, 0}));
    }
}

TEST_F(PictureDecompressors, NoneOfThemTakesTheCardsWorld) {
    const Rect bounds{0, 0, kHeight, kWidth};
    ICMPixelFormatInfo info;
    info.size = sizeof info;
    info.bitsPerPixel[0] = 16;
    // Registers a 16-bit pixel format for the card's format so that a world of it can be made.
    // Each of the five platform decompressors must then refuse that world with noCodecErr when the
    // sequence begins, before any frame data is given.
    ASSERT_EQ(ICMSetPixelFormatInfo(testsupport::kCardPixelFormat, &info), noErr);
    ASSERT_EQ(QTNewGWorld(&world_, testsupport::kCardPixelFormat, &bounds), noErr);
    for (OSType type : {'2vuy', 'v210', 'raw ', 'jpeg', 'mjpa'}) {
        ScopedHandle desc;
        Description(desc, type, kWidth, kHeight);
        ImageSequence seq = 0;
        EXPECT_EQ(DecompressSequenceBeginS(&seq, desc.as<ImageDescription>(), nullptr, 0, world_, nullptr, nullptr,
                                           nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec),
                  noCodecErr);
    }
    // JPEG draws '2vuy' too, for the playback codec's conversion buffers.
    ScopedHandle desc;
    Description(desc, 'jpeg', kWidth, kHeight);
    DisposeGWorld(world_);
    // Clearing world_ after disposing it keeps TearDown and Decode from disposing the same world a
    // second time.
    world_ = nullptr;
    ASSERT_EQ(QTNewGWorld(&world_, k2vuyPixelFormat, &bounds), noErr);
    ImageSequence seq = 0;
    // This time the world is '2vuy' and the request asks for bestSpeedCodec, and the JPEG
    // decompressor must accept it.
    ASSERT_EQ(DecompressSequenceBeginS(&seq, desc.as<ImageDescription>(), nullptr, 0, world_, nullptr, nullptr,
                                       nullptr, 0, nullptr, 0, codecNormalQuality, bestSpeedCodec),
              noErr);
    CDSequenceEnd(seq);
}

namespace {

// Movies 'ffmpeg' writes, decoded by our decompressors and by 'ffmpeg'.
class PicturesFromFfmpeg : public PictureDecompressors {
protected:
    void SetUp() override {
        // Skipping before the base SetUp leaves components unregistered for a skipped test.
        if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
        PictureDecompressors::SetUp();
    }
    // Builds paths inside folder_, where this fixture's ffmpeg outputs are written.
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    testsupport::OutsideFolder folder_;
};

}  // namespace

TEST_F(PicturesFromFfmpeg, FramesDecodeToTheColoursFfmpegDecodes) {
    struct Case {
        const char* name;
        const char* codec;
        int16_t width, height;
    };
    // Each case encodes one frame of ffmpeg's SMPTE bars with these options: DV at 720 × 480, then
    // two Motion JPEG variants, the second tagged 'mjpa'.
    const Case cases[] = {
        {"dv", "-c:v dvvideo -pix_fmt yuv411p -r 30000/1001", 720, 480},
        {"mjpeg", "-c:v mjpeg -pix_fmt yuvj422p -q:v 2", 320, 240},
        {"mjpa", "-c:v mjpeg -pix_fmt yuvj420p -q:v 2 -tag:v mjpa", 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = Path(std::string(c.name) + ".mov");
        const std::string reference = Path(std::string(c.name) + ".argb");
        ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i smptebars=size=" + std::to_string(c.width) + "x" +
                                          std::to_string(c.height) + " -frames:v 1 " + c.codec + " " + movie));
        // ffmpeg's own decode of the movie to raw ARGB is the reference, so its size must be width
        // × height × 4.
        ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -i " + movie + " -f rawvideo -pix_fmt argb " + reference));
        const auto expected = movietest::ReadAll(reference);
        ASSERT_EQ(expected.size(), static_cast<size_t>(c.width) * c.height * 4);

        movietest::ScopedMovie opened;
        ASSERT_EQ(movietest::OpenFromPath(movie, opened.out()), noErr);
        const Media media = movietest::MediaOfType(opened.get(), VideoMediaType);
        ScopedHandle desc, sample;
        int32_t size = 0;
        // Reads one sample at media time 0 together with its sample description, which Decode then
        // uses as the image description.
        ASSERT_EQ(GetMediaSample(media, sample.get(), 0, &size, 0, nullptr, nullptr,
                                 desc.as<SampleDescription>(), nullptr, 1, nullptr, nullptr),
                  noErr);
        ASSERT_EQ(Decode(desc, std::vector<char>(*sample.get(), *sample.get() + size), k32ARGBPixelFormat, c.width,
                         c.height),
                  noErr);
        double sum = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const RGB got = At(x, y);
                // The + 1 skips the alpha byte of each reference pixel. The mean absolute
                // difference per channel must stay under 3 levels.
                for (int k = 0; k < 3; ++k) sum += std::abs(got[k] - expected[(y * c.width + x) * 4 + 1 + k]);
            }
        }
        EXPECT_LT(sum / (c.width * c.height * 3), 3.0);
    }
}

// A Motion JPEG whose description claims a 2K film frame while its samples
// hold 720x486: every sample is drawn, scaled to the claimed size, where the
// decoder took each second one for the other field of the first.
TEST_F(PicturesFromFfmpeg, AJpegHoldingAnotherSizeThanItsDescriptionIsScaledToIt) {
    // The description read from the file is overwritten with this size, so the decoder sees a 2048
    // × 1556 picture while the JPEG data holds 720 × 486.
    constexpr int16_t kClaimedWidth = 2048, kClaimedHeight = 1556;
    const std::string movie = Path("sd.mov");
    const std::string reference = Path("sd.argb");
    ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i smptebars=size=720x486 -frames:v 1 -c:v mjpeg -q:v 2 " +
                                      movie));
    // The reference is ffmpeg's own decode, scaled to the claimed size.
    ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -i " + movie + " -vf scale=" + std::to_string(kClaimedWidth) + ":" +
                                      std::to_string(kClaimedHeight) + " -f rawvideo -pix_fmt argb " + reference));
    const auto expected = movietest::ReadAll(reference);
    ASSERT_EQ(expected.size(), size_t{kClaimedWidth} * kClaimedHeight * 4);

    movietest::ScopedMovie opened;
    ASSERT_EQ(movietest::OpenFromPath(movie, opened.out()), noErr);
    ScopedHandle desc, sample;
    int32_t size = 0;
    ASSERT_EQ(GetMediaSample(movietest::MediaOfType(opened.get(), VideoMediaType), sample.get(), 0, &size, 0, nullptr,
                             nullptr, desc.as<SampleDescription>(), nullptr, 1, nullptr, nullptr),
              noErr);
    (*desc.as<ImageDescription>())->width = kClaimedWidth;
    (*desc.as<ImageDescription>())->height = kClaimedHeight;

    const Rect bounds{0, 0, kClaimedHeight, kClaimedWidth};
    ASSERT_EQ(QTNewGWorld(&world_, k32ARGBPixelFormat, &bounds), noErr);
    ImageSequence seq = 0;
    ASSERT_EQ(DecompressSequenceBeginS(&seq, desc.as<ImageDescription>(), *sample.get(), size, world_, nullptr,
                                       nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec),
              noErr);
    // Decoding the same sample four times in one sequence checks that every call draws a whole
    // picture, not only the first.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        // Clearing the world first makes any frame that draws nothing, or only half its lines,
        // fail the comparison.
        std::memset((**GetGWorldPixMap(world_)).baseAddr, 0, size_t{kClaimedWidth} * kClaimedHeight * 4);
        ASSERT_EQ(DecompressSequenceFrameS(seq, *sample.get(), size, 0, nullptr, nullptr), noErr);
        double sum = 0;
        // Every second pixel in each direction is compared, so the divisor below is a quarter of
        // the pixels times three channels.
        for (int y = 0; y < kClaimedHeight; y += 2) {
            for (int x = 0; x < kClaimedWidth; x += 2) {
                const RGB got = At(x, y);
                for (int k = 0; k < 3; ++k)
                    sum += std::abs(got[k] - expected[(size_t(y) * kClaimedWidth + size_t(x)) * 4 + 1 + size_t(k)]);
            }
        }
        EXPECT_LT(sum / (kClaimedWidth / 2 * kClaimedHeight / 2 * 3), 3.0);
    }
    CDSequenceEnd(seq);
}

TEST_F(PicturesFromFfmpeg, AJpegDrawnAs2vuyShowsItsColoursWhenThe2vuyIsDrawnOn) {
    // A '2vuy' picture without a 'colr' extension is read in Rec. 709 above
    // 576 lines: a JPEG drawn as '2vuy' must be put in those colours, or the
    // bars of an HD picture come out several levels off wherever it goes next.
    struct Size {
        int16_t width, height;
    };
    // One size at 240 lines and one at 720, on either side of 576, so each default matrix for a
    // '2vuy' without 'colr' is exercised.
    for (const Size size : {Size{320, 240}, Size{1280, 720}}) {
        SCOPED_TRACE(size.height);
        const std::string movie = Path("bars" + std::to_string(size.height) + ".mov");
        ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i smptebars=size=" + std::to_string(size.width) + "x" +
                                          std::to_string(size.height) + " -frames:v 1 -c:v mjpeg -q:v 2 " + movie));
        movietest::ScopedMovie opened;
        ASSERT_EQ(movietest::OpenFromPath(movie, opened.out()), noErr);
        ScopedHandle desc, sample;
        int32_t bytes = 0;
        ASSERT_EQ(GetMediaSample(movietest::MediaOfType(opened.get(), VideoMediaType), sample.get(), 0, &bytes, 0,
                                 nullptr, nullptr, desc.as<SampleDescription>(), nullptr, 1, nullptr, nullptr),
                  noErr);
        const std::vector<char> jpeg(*sample.get(), *sample.get() + bytes);
        // First pass: the JPEG is drawn into a '2vuy' world.
        ASSERT_EQ(Decode(desc, jpeg, k2vuyPixelFormat, size.width, size.height), noErr);
        const PixMap& pm = **GetGWorldPixMap(world_);
        std::vector<char> yuv;
        // Copies width × 2 bytes from each row and leaves out any padding up to rowBytes, giving
        // the packed '2vuy' that a plain description expects.
        for (int y = 0; y < size.height; ++y) yuv.insert(yuv.end(), pm.baseAddr + y * pm.rowBytes, pm.baseAddr + y * pm.rowBytes + size.width * 2);
        // Second pass: the JPEG is drawn straight to ARGB and sampled at every fourth pixel each
        // way, as the reference.
        ASSERT_EQ(Decode(desc, jpeg, k32ARGBPixelFormat, size.width, size.height), noErr);
        std::vector<RGB> direct;
        for (int y = 0; y < size.height; y += 4)
            for (int x = 0; x < size.width; x += 4) direct.push_back(At(x, y));
        ScopedHandle yuvDesc;
        // Third pass: the copied '2vuy' is decoded with a fresh description that has no 'colr'
        // extension, and must match the direct decode within 1.5 levels on average.
        ASSERT_EQ(Decode(*Description(yuvDesc, '2vuy', size.width, size.height), yuv, k32ARGBPixelFormat, size.width,
                         size.height),
                  noErr);
        double sum = 0;
        size_t i = 0;
        for (int y = 0; y < size.height; y += 4) {
            for (int x = 0; x < size.width; x += 4, ++i) {
                const RGB got = At(x, y);
                for (int k = 0; k < 3; ++k) sum += std::abs(got[k] - direct[i][k]);
            }
        }
        EXPECT_LT(sum / (i * 3), 1.5);
    }
}

TEST_F(PictureDecompressors, ATenFrameMoviePlaysIntoAWorldFrameByFrameAndThroughAnOutput) {
    // Made by the movie calls: frame i is a flat grey of luma 16 + 20 i, so
    // its ARGB value is known.
    movietest::ScopedMovie movie(NewMovie(0));
    // Builds a 16 × 16 track (Fixed 16 << 16) with media at scale 600 holding ten '2vuy' samples
    // of 100 units. The media is inserted whole at rate 1, so frame i plays from movie time 100 i.
    const Track track = NewMovieTrack(movie.get(), 16 << 16, 16 << 16, 0);
    const Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ScopedHandle desc;
    Description(desc, '2vuy', 16, 16);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    for (int i = 0; i < 10; ++i) {
        ScopedHandle sample(16 * 16 * 2);
        // Odd bytes are luma 16 + 20 i and even bytes are chroma 128, so every pixel of a frame is
        // the same grey.
        for (int b = 0; b < 16 * 16 * 2; ++b) (*sample.get())[b] = static_cast<char>(b % 2 ? 16 + 20 * i : 128);
        ASSERT_EQ(AddMediaSample(media, sample.get(), 0, 16 * 16 * 2, 100, desc.as<SampleDescription>(), 1, 0, nullptr),
                  noErr);
    }
    ASSERT_EQ(EndMediaEdits(media), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 1000, fixed1), noErr);
    // The settable master clock moves only on Advance, so each MoviesTask sees exactly one frame's
    // time.
    testsupport::SettableClock clock;
    SetMovieMasterClock(movie.get(), clock.instance(), nullptr);
    const Rect bounds{0, 0, 16, 16};
    ASSERT_EQ(QTNewGWorld(&world_, k32ARGBPixelFormat, &bounds), noErr);
    SetMovieGWorld(movie.get(), world_, nullptr);
    SetMovieRate(movie.get(), fixed1);
    for (int i = 0; i < 10; ++i) {
        MoviesTask(movie.get(), 0);
        // Video-range luma 16 + 20 i becomes 20 i × 255 / 219 in full range, with 109 (about half
        // of 219) added to round. Frame 5 gives (25500 + 109) / 219 = 116.
        const int grey = (20 * i * 255 + 109) / 219;
        const PixMap& pm = **GetGWorldPixMap(world_);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(pm.baseAddr + y * pm.rowBytes + x * 4);
                // Alpha must be opaque, and each colour must be within 1 of the grey.
                ASSERT_EQ(p[0], 0xFF);
                for (int k = 1; k < 4; ++k) ASSERT_NEAR(p[k], grey, 1) << "frame " << i << " at " << x << "," << y;
            }
        }
        clock.Advance(100);
    }

    // The same movie through a video output: its codec takes the 'TarX'
    // world, which the platform's '2vuy' decompressor refuses.
    testsupport::RecordingDecompressor toCard('2vuy', {testsupport::kCardPixelFormat},
                                              testsupport::RecordingDecompressor::Completion::byTest);
    testsupport::RecordingVideoOutput output;
    // The movie is stopped and rewound before the output is attached. The MoviesTask at rate 0
    // then draws frame 0, which the checks below expect to be untimed.
    SetMovieRate(movie.get(), 0);
    SetMovieTimeValue(movie.get(), 0);
    ASSERT_EQ(SetMovieVideoOutput(movie.get(), output.instance()), noErr);
    MoviesTask(movie.get(), 0);
    SetMovieRate(movie.get(), fixed1);
    // Twelve periods of 100 units cover ten frames; each period runs a task, completes what is
    // pending and steps the clock. A last task and completing every pending frame then flush the
    // rest.
    for (int period = 0; period < 12; ++period) {
        MoviesTask(movie.get(), 0);
        toCard.Complete();
        clock.Advance(100);
    }
    MoviesTask(movie.get(), 0);
    toCard.Complete(toCard.Pending());
    const auto frames = toCard.Frames();
    // Exactly ten frames must reach the card, each completed with its bytes intact; every frame
    // but the first carries the time 100 i.
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].timed, i > 0) << i;
        if (i > 0) {
            EXPECT_EQ(frames[i].time.value.value(), static_cast<int64_t>(i) * 100);
        }
        EXPECT_TRUE(frames[i].completed && frames[i].bytesIntact) << i;
    }
    // Objects are destroyed in reverse order of declaration, so disposing the movie here releases
    // it before the output, decompressor and clock it was given are destroyed.
    DisposeMovie(movie.get());
}
