// The player on a simulated TARN 2 with movies the 'ffmpeg' program wrote
// (skipped without it) in every codec and size the card's display modes or
// its scaler name: the card frame the first picture lands in holds the
// whole picture, scaled to the frame where the card scales it, within a
// stated distance of ffmpeg's own decode and scale of the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "endtoendfixture.h"
#include "platform/quicktime/movietestsupport.h"

namespace {

using tarntv::MyPlayer;

struct FfmpegMovie {
    const char* name;
    int width, height;
    const char* rate;
    const char* codec;  // ffmpeg's options
};

constexpr const char* k2vuy = "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy";
constexpr const char* kV210 = "-c:v v210";
constexpr const char* kMjpeg = "-c:v mjpeg -q:v 3";
constexpr const char* kDv = "-c:v dvvideo -pix_fmt yuv422p";

constexpr FfmpegMovie kMovies[] = {
    {"2vuy-sd", 720, 486, "30000/1001", k2vuy},      {"2vuy-960x720", 960, 720, "60000/1001", k2vuy},
    {"2vuy-1280x720", 1280, 720, "60000/1001", k2vuy}, {"2vuy-1280x1080", 1280, 1080, "30000/1001", k2vuy},
    {"2vuy-1440x1080", 1440, 1080, "30000/1001", k2vuy}, {"2vuy-1920x1080", 1920, 1080, "30000/1001", k2vuy},
    {"v210-sd", 720, 486, "30000/1001", kV210},      {"v210-960x720", 960, 720, "60000/1001", kV210},
    {"v210-1280x720", 1280, 720, "60000/1001", kV210}, {"v210-1280x1080", 1280, 1080, "30000/1001", kV210},
    {"v210-1440x1080", 1440, 1080, "30000/1001", kV210}, {"v210-1920x1080", 1920, 1080, "30000/1001", kV210},
    {"mjpeg-sd", 720, 486, "30000/1001", kMjpeg},    {"mjpeg-960x720", 960, 720, "60000/1001", kMjpeg},
    {"mjpeg-1280x720", 1280, 720, "60000/1001", kMjpeg}, {"mjpeg-1280x1080", 1280, 1080, "30000/1001", kMjpeg},
    {"mjpeg-1440x1080", 1440, 1080, "30000/1001", kMjpeg}, {"mjpeg-1920x1080", 1920, 1080, "30000/1001", kMjpeg},
    {"dv-ntsc", 720, 480, "30000/1001", "-c:v dvvideo -pix_fmt yuv411p"},
    {"dvcprohd-1080i60", 1280, 1080, "30000/1001", kDv},
    {"dvcprohd-1080i50", 1440, 1080, "25", kDv},
    {"dvcprohd-720p", 960, 720, "60000/1001", kDv},
};

// How far the card's picture may lie from ffmpeg's, on average over every
// sample, in 8-bit levels (the movies here lie within 0.7). The card mixes
// the two nearest samples each way where ffmpeg's scale filter mixes four,
// and 4:1:1 chroma and JPEG's colours are widened and converted by each a
// little differently: sharp edges of the test picture differ, flat areas do
// not. A picture left unscaled, or cut, lies tens of levels away.
constexpr double kMeanLevels = 1.0;

class PlayerScaledMovies : public playertest::PlayerFfmpeg {
protected:
    // ffmpeg's test picture of the movie's size and rate, one frame.
    std::string WriteMovie(const FfmpegMovie& m) {
        const std::string path = root_.path() + "/" + m.name + ".mov";
        EXPECT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(m.width) + "x" +
                                          std::to_string(m.height) + ":rate=" + m.rate + " -frames:v 1 " + m.codec +
                                          " " + path));
        return path;
    }
    // ffmpeg's decode of the movie's picture scaled to the frame, as 8-bit
    // '2vuy'. A JPEG picture's colours are Rec. 601's; the platform's
    // decompressor draws an HD one in Rec. 709's, as the card shows HD.
    std::vector<uint8_t> FfmpegScale(const std::string& path, const FfmpegMovie& m, int width, int height) {
        const std::string raw = path + ".raw";
        const bool to709 = m.codec == kMjpeg && m.height > 576;
        EXPECT_TRUE(movietest::RunQuietly("ffmpeg -y -i " + path + " -frames:v 1 -vf scale=" + std::to_string(width) +
                                          ":" + std::to_string(height) + (to709 ? ",colormatrix=bt601:bt709" : "") +
                                          " -f rawvideo -pix_fmt uyvy422 " + raw));
        std::ifstream in(raw, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

// The card frame's samples as 8-bit levels, in the order Cb Y' Cr Y'.
std::vector<uint8_t> Levels(const uint8_t* frame, const QYX::Brisa::Settings& card) {
    const auto width = static_cast<size_t>(card.GetFBWidth(false));
    const auto height = static_cast<size_t>(card.GetFBHeight(false));
    const auto rowBytes = static_cast<size_t>(card.GetRowBytes(false));
    const bool v210 = card.GetFourCC(false) == 'v210';
    std::vector<uint8_t> levels(width * 2 * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = frame + y * rowBytes;
        for (size_t n = 0; n < width * 2; ++n)
            levels[y * width * 2 + n] =
                v210 ? static_cast<uint8_t>(((load_le32(row + n / 3 * 4) >> (10 * (n % 3))) & 0x3FF) >> 2) : row[n];
    }
    return levels;
}

TEST_F(PlayerScaledMovies, EveryMovieFillsTheCardFrameNearFfmpegsScale) {
    for (const FfmpegMovie& m : kMovies) {
        SCOPED_TRACE(m.name);
        const std::string path = WriteMovie(m);
        MyPlayer* player = open(path);
        ASSERT_TRUE(player && player->movie());
        makeMain(*player);
        ASSERT_TRUE(player->videoOutRunning());
        MoviesTask(player->movie()->qtMovie(), 0);
        muxer().Step(1);
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        ASSERT_FALSE(shown.empty());
        ASSERT_TRUE(shown.back().picture) << "nothing written to the card";

        QYX::Brisa::Settings card;
        muxer().GetSettings(card);
        const std::vector<uint8_t> got = Levels(CardFrame(shown.back().cardFrame), card);
        const int width = card.GetFBWidth(false), height = card.GetFBHeight(false);
        // A picture of 480 lines stands in the 486 of the card's frame as DV
        // does; ffmpeg's stands at the top, unscaled.
        const bool dvLines = m.height == 480 && height == 486;
        const std::vector<uint8_t> want = FfmpegScale(path, m, width, dvLines ? 480 : height);
        ASSERT_EQ(want.size(), size_t(width) * 2 * (dvLines ? 480 : height));
        double difference = 0;
        const size_t first = dvLines ? size_t(width) * 2 * 4 : 0;  // 480 lines from line 4
        for (size_t n = 0; n < want.size(); ++n) difference += std::abs(int(got[first + n]) - int(want[n]));
        const double mean = difference / double(want.size());
        EXPECT_LE(mean, kMeanLevels) << "on a " << width << "x" << height << " frame";
        player->close();
        appkit::test::processEvents();
    }
}

}  // namespace
