// The player on a simulated TARN 2 with movies the 'ffmpeg' program wrote
// (skipped without it): a '2vuy' movie plays out byte for byte on the
// '2vuy' mode; an NTSC DV movie, decoded by the software codec into the
// same mode, matches ffmpeg's own decode of the file within the difference
// of the two ways of widening 4:1:1 chroma. Each carries a drop-frame
// timecode track whose start reaches the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "endtoendfixture.h"
#include "platform/quicktime/movietestsupport.h"

namespace {

using tarntv::MyPlayer;

constexpr int kFfmpegFrames = 6;
constexpr size_t kNtscRowBytes = 720 * 2;
constexpr int kNtscCardRows = 486;
constexpr int kDvRows = 480;
constexpr int kDvFirstCardRow = 4;  // 480 lines of DV stand at lines 4 to 483 of the 486
constexpr uint8_t kDvBlack[] = {0x80, 0x10};  // Cb or Cr, then Y'

class PlayerFfmpegEndToEnd : public playertest::PlayerFfmpeg {
protected:
    // A movie of ffmpeg's test picture with timecode from 01:02:03;04; and
    // ffmpeg's own decode of it as '2vuy', frame after frame.
    std::string WriteMovie(const std::string& name, int rows, const std::string& codec) {
        const std::string path = WriteTestPicture(name, rows, kFfmpegFrames, codec + " -timecode '01:02:03;04'");
        const std::string raw = path + ".raw";
        EXPECT_TRUE(movietest::RunQuietly("ffmpeg -y -i " + path + " -f rawvideo -pix_fmt uyvy422 " + raw));
        std::ifstream in(raw, std::ios::binary);
        decoded_.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(decoded_.size(), kNtscRowBytes * size_t(rows) * kFfmpegFrames);
        return path;
    }
    const uint8_t* Decoded(int frame, int rows) const { return decoded_.data() + kNtscRowBytes * rows * frame; }

    // Opens the movie, makes its window main and checks the output's start;
    // answers the document with its window's world.
    MyPlayer* OpenAndStart(const std::string& path, CGrafPtr* windowWorld) {
        MyPlayer* player = open(path);
        if (!player || !player->movie()) return nullptr;
        GetMovieGWorld(player->movie()->qtMovie(), windowWorld, nullptr);
        makeMain(*player);
        MyVideoOut& out = *controller_->videoOut();
        EXPECT_TRUE(player->videoOutRunning());
        if (out.displayMode() < 1) return nullptr;
        EXPECT_STREQ(out.displayModes()[size_t(out.displayMode() - 1)].name, "525i29.97   8 Bit");
        ExpectStartTimecode(true, {1, 2, 3, 4});
        return player;
    }

    std::vector<uint8_t> decoded_;
};

// Standing a frame, then playing: the frame after the one standing comes too
// soon to be handed over a period ahead, so the playback codec lets it go
// and the standing one stays on a period longer.
std::vector<int> PlayedInOrder() {
    std::vector<int> frames{0};
    for (int i = 2; i < kFfmpegFrames; ++i) frames.push_back(i);
    return frames;
}

TEST_F(PlayerFfmpegEndToEnd, A2vuyMoviePlaysOutByteForByte) {
    const std::string path = WriteMovie("testsrc-2vuy.mov", kNtscCardRows, "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy");
    CGrafPtr windowWorld = nullptr;
    MyPlayer* player = OpenAndStart(path, &windowWorld);
    ASSERT_NE(player, nullptr);

    const size_t frameBytes = kNtscRowBytes * kNtscCardRows;
    const std::vector<int> seen = PlayAndWatch(*player, kFfmpegFrames, [&](const uint8_t* cardFrame) {
        for (int i = 0; i < kFfmpegFrames; ++i)
            if (std::equal(cardFrame, cardFrame + frameBytes, Decoded(i, kNtscCardRows))) return i;
        return -1;
    });
    EXPECT_EQ(seen, PlayedInOrder());

    ShowInfoAndGrab(*player, "tarntv-ffmpeg-2vuy-window.png");
    ExpectResignEndsOutput(*player, windowWorld);
}

TEST_F(PlayerFfmpegEndToEnd, ADvMovieMatchesFfmpegsDecode) {
    const std::string path = WriteMovie("testsrc-dv.mov", kDvRows, "-c:v dvvideo -pix_fmt yuv411p");
    CGrafPtr windowWorld = nullptr;
    MyPlayer* player = OpenAndStart(path, &windowWorld);
    ASSERT_NE(player, nullptr);

    // Both decode with libavcodec, so luma is the same; each 4:1:1 chroma
    // sample is widened to two pairs, ours by repeating it and ffmpeg's by
    // filtering, so ours lies within the range of ffmpeg's over the pair and
    // its two neighbours. The lines above and below the picture stay black.
    const auto matches = [](const uint8_t* card, const uint8_t* decoded) {
        for (int row = 0; row < kDvRows; ++row) {
            const uint8_t* c = card + kNtscRowBytes * (row + kDvFirstCardRow);
            const uint8_t* d = decoded + kNtscRowBytes * row;
            for (size_t x = 0; x < kNtscRowBytes; ++x) {
                if (x % 2 == 1) {
                    if (c[x] != d[x]) return false;
                    continue;
                }
                int low = d[x], high = d[x];
                for (size_t n : {x - 4, x + 4}) {
                    if (n >= kNtscRowBytes) continue;  // wrapped below 0 too
                    low = std::min<int>(low, d[n]);
                    high = std::max<int>(high, d[n]);
                }
                if (c[x] + 2 < low || c[x] > high + 2) return false;
            }
        }
        for (int row : {0, kDvFirstCardRow - 1, kDvFirstCardRow + kDvRows, kNtscCardRows - 1})
            for (size_t x = 0; x < kNtscRowBytes; ++x)
                if (card[kNtscRowBytes * row + x] != kDvBlack[x % 2]) return false;
        return true;
    };
    const std::vector<int> seen = PlayAndWatch(*player, kFfmpegFrames, [&](const uint8_t* cardFrame) {
        for (int i = 0; i < kFfmpegFrames; ++i)
            if (matches(cardFrame, Decoded(i, kDvRows))) return i;
        return -1;
    });
    EXPECT_EQ(seen, PlayedInOrder());

    ShowInfoAndGrab(*player, "tarntv-ffmpeg-dv-window.png");
    ExpectResignEndsOutput(*player, windowWorld);
}

}  // namespace
