// The player on a simulated TARN 2 with movies in codecs the card's codec
// does not take (skipped without the 'ffmpeg' program): Motion JPEG, and DV
// on a card whose Muxer does not convert DV. The platform's decompressor
// draws each frame into a '2vuy' picture that reaches the card byte for
// byte as that decompressor draws it, and the window shows the picture; a
// codec nothing decompresses shows grey on the card and in the window, and
// a line across the picture and one in the log say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "endtoendfixture.h"
#include "foundation/log.h"
#include "support/drawnframe.h"

namespace decodestagetest {
namespace {

using testsupport::DrawnFrame;
using tarntv::MyPlayer;

constexpr int kFrames = 6;
constexpr int kWidth = 720;
constexpr size_t kRowBytes = kWidth * 2;
constexpr int kCardRows = 486;
constexpr int kDvRows = 480;
constexpr int kDvFirstCardRow = 4;  // 480 lines of DV stand at lines 4 to 483 of the 486

class PlayerDecodeStage : public playertest::PlayerFfmpeg {
protected:
    // Plays the movie out and checks each card frame is one of the
    // platform's '2vuy' frames, its rows from `firstRow` of the card's, in order.
    void PlayOut(MyPlayer& player, const std::vector<std::unique_ptr<DrawnFrame>>& frames, int firstRow) {
        const auto identify = [&](const uint8_t* card) {
            for (size_t i = 0; i < frames.size(); ++i) {
                const DrawnFrame& f = *frames[i];
                const int rows = f.Pixels().bounds.bottom;
                bool same = true;
                for (int y = 0; y < rows && same; ++y)
                    same = std::equal(f.Row(y), f.Row(y) + kRowBytes, card + kRowBytes * (y + firstRow));
                if (same) return static_cast<int>(i);
            }
            return -1;
        };
        // Standing a frame, then playing: frame 1 comes too soon to be
        // handed over a period ahead, and frame 0 stays a period longer.
        std::vector<int> expected{0};
        for (int i = 2; i < kFrames; ++i) expected.push_back(i);
        EXPECT_EQ(PlayAndWatch(player, kFrames, identify), expected);
    }

    // How far, on average, the window's pixels lie from the frame's ARGB
    // drawing, sampled over the window.
    static double Difference(CGrafPtr window, const DrawnFrame& frame) {
        const PixMap& shown = **GetPortPixMap(window);
        const int width = shown.bounds.right - shown.bounds.left;
        const int height = shown.bounds.bottom - shown.bounds.top;
        const int frameWidth = frame.Pixels().bounds.right, frameHeight = frame.Pixels().bounds.bottom;
        double difference = 0;
        int count = 0;
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < width; x += 5) {
                const auto* got = reinterpret_cast<const uint8_t*>(shown.baseAddr) + y * shown.rowBytes + x * 4;
                const uint8_t* want = frame.Row(y * frameHeight / height) + x * frameWidth / width * 4;
                for (int k = 1; k < 4; ++k) difference += std::abs(got[k] - want[k]);
                count += 3;
            }
        }
        return count ? difference / count : 1e9;
    }

    // The window shows one of the movie's frames, near the platform's ARGB
    // drawing of it, where grey would lie far from every frame.
    static void ExpectWindowShowsAFrame(CGrafPtr window, const std::vector<std::unique_ptr<DrawnFrame>>& frames) {
        double nearest = 1e9;
        for (const auto& frame : frames) nearest = std::min(nearest, Difference(window, *frame));
        EXPECT_LT(nearest, 6.0);
    }

    // Opens the movie and makes its window main, which starts output;
    // answers the document (null on failure) with its window's world.
    MyPlayer* OpenToOutput(const std::string& path, CGrafPtr* window) {
        MyPlayer* player = open(path);
        if (!player || !player->movie()) return nullptr;
        GetMovieGWorld(player->movie()->qtMovie(), window, nullptr);
        makeMain(*player);
        EXPECT_TRUE(player->videoOutRunning());
        return player->videoOutRunning() ? player : nullptr;
    }

    void ExpectDecodedOnCardAndWindow(const std::string& path, int pictureRows, int firstCardRow) {
        const auto cardFrames = testsupport::DrawMovieFrames(path, k2vuyPixelFormat, kFrames);
        const auto windowFrames = testsupport::DrawMovieFrames(path, k32ARGBPixelFormat, kFrames);
        ASSERT_EQ(cardFrames.size(), size_t{kFrames});
        ASSERT_EQ(cardFrames[0]->Pixels().bounds.bottom, pictureRows);
        CGrafPtr window = nullptr;
        MyPlayer* player = OpenToOutput(path, &window);
        ASSERT_NE(player, nullptr);
        const MyVideoOut& out = *controller_->videoOut();
        ASSERT_GE(out.displayMode(), 1);
        EXPECT_STREQ(out.displayModes()[size_t(out.displayMode() - 1)].name, "525i29.97   8 Bit");
        PlayOut(*player, cardFrames, firstCardRow);
        ExpectWindowShowsAFrame(window, windowFrames);
        EXPECT_EQ(player->movieView()->notice(), "") << "a movie that is decoded has nothing to say";
        ExpectResignEndsOutput(*player, window);
    }
};

TEST_F(PlayerDecodeStage, AMotionJpegMovieReachesTheCardAsThePlatformDecodesIt) {
    fnd::LogCapture log;
    ExpectDecodedOnCardAndWindow(WriteTestPicture("mjpeg.mov", kCardRows, kFrames, "-c:v mjpeg -q:v 3"), kCardRows,
                                 0);
    EXPECT_FALSE(log.contains("No decompressor")) << testing::PrintToString(log.messages());
}

TEST_F(PlayerDecodeStage, ADvMovieReachesACardWhoseMuxerDoesNotConvertDv) {
    muxer().ChangeAnswers([](muxersim::MuxerAnswers& a) { a.acceptedCodecs.clear(); });
    fnd::LogCapture log;
    ExpectDecodedOnCardAndWindow(WriteTestPicture("dv.mov", kDvRows, kFrames, "-c:v dvvideo -pix_fmt yuv411p"), kDvRows,
                                 kDvFirstCardRow);
    EXPECT_FALSE(log.contains("No decompressor")) << testing::PrintToString(log.messages());
}

TEST_F(PlayerDecodeStage, AMovieNothingDecompressesShowsGreyAndTheWindowSaysWhy) {
    fnd::LogCapture log;
    CGrafPtr window = nullptr;
    MyPlayer* player = OpenToOutput(WriteTestPicture("png.mov", kCardRows, kFrames, "-c:v png"), &window);
    ASSERT_NE(player, nullptr);
    // The card shows grey as the window does, not what its frame memory
    // held before (the test card's stripes).
    const auto grey = [](const uint8_t* card) {
        for (size_t i = 0; i < kRowBytes * kCardRows; i += 2) {
            if (card[i] != 0x80 || card[i + 1] != 0x7E) return -1;
        }
        return 0;
    };
    // Standing a frame, then the frames played (after the last, none).
    const std::vector<int> onCard = PlayAndWatch(*player, kFrames, grey);
    ASSERT_GE(onCard.size(), size_t{kFrames - 1});
    EXPECT_TRUE(std::all_of(onCard.begin(), onCard.begin() + kFrames - 1, [](int id) { return id == 0; }))
        << testing::PrintToString(onCard);
    const PixMap& shown = **GetPortPixMap(window);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{360, 243}, std::pair{719, 485}}) {
        const auto* pixel = reinterpret_cast<const uint8_t*>(shown.baseAddr) + y * shown.rowBytes + x * 4;
        EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0x80}))
            << x << "," << y;
    }
    const auto said = log.messages();
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "No decompressor draws 'png ' pictures into 'TarX' (error -8961); they show grey."),
              1);
    // The line across the picture, not only the log, says why it is grey.
    const std::string why = "Nothing here decodes 'png ' pictures (error -8961): they show grey.";
    EXPECT_TRUE(appkit::test::waitFor([&] { return player->movieView()->notice() == why; }, "the window's line"))
        << player->movieView()->notice();
}

}  // namespace
}  // namespace decodestagetest
