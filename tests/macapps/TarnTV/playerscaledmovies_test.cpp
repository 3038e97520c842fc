// The player on a simulated TARN 2 with movies the 'ffmpeg' program wrote
// (skipped without it) in every codec and size the card's display modes or
// its scaler name: the card frame the first picture lands in holds the
// whole picture, scaled to the frame where the card scales it, within a
// stated distance of ffmpeg's own decode and scale of the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "base/fourcc.h"
#include "endtoendfixture.h"
#include "platform/quicktime/movietestsupport.h"
#include "support/moviefixture.h"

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

// Each codec's movies are a suite of their own, which CTest runs beside the
// others: the two ffmpeg runs a movie takes cost a second of processor time.
constexpr FfmpegMovie k2vuyMovies[] = {
    {"2vuy-sd", 720, 486, "30000/1001", k2vuy},          {"2vuy-960x720", 960, 720, "60000/1001", k2vuy},
    {"2vuy-1280x720", 1280, 720, "60000/1001", k2vuy},   {"2vuy-1280x1080", 1280, 1080, "30000/1001", k2vuy},
    {"2vuy-1440x1080", 1440, 1080, "30000/1001", k2vuy}, {"2vuy-1920x1080", 1920, 1080, "30000/1001", k2vuy},
};
constexpr FfmpegMovie kV210Movies[] = {
    {"v210-sd", 720, 486, "30000/1001", kV210},          {"v210-960x720", 960, 720, "60000/1001", kV210},
    {"v210-1280x720", 1280, 720, "60000/1001", kV210},   {"v210-1280x1080", 1280, 1080, "30000/1001", kV210},
    {"v210-1440x1080", 1440, 1080, "30000/1001", kV210}, {"v210-1920x1080", 1920, 1080, "30000/1001", kV210},
};
constexpr FfmpegMovie kMjpegMovies[] = {
    {"mjpeg-sd", 720, 486, "30000/1001", kMjpeg},          {"mjpeg-960x720", 960, 720, "60000/1001", kMjpeg},
    {"mjpeg-1280x720", 1280, 720, "60000/1001", kMjpeg},   {"mjpeg-1280x1080", 1280, 1080, "30000/1001", kMjpeg},
    {"mjpeg-1440x1080", 1440, 1080, "30000/1001", kMjpeg}, {"mjpeg-1920x1080", 1920, 1080, "30000/1001", kMjpeg},
};
constexpr FfmpegMovie kDvMovies[] = {
    {"dv-ntsc", 720, 480, "30000/1001", "-c:v dvvideo -pix_fmt yuv411p"},
    {"dvcprohd-1080i60", 1280, 1080, "30000/1001", kDv},
    {"dvcprohd-1080i50", 1440, 1080, "25", kDv},
    {"dvcprohd-720p", 960, 720, "60000/1001", kDv},
    // 'dvhq', which no display mode lists: the platform's decompressor draws it.
    {"dvcprohd-720p50", 960, 720, "50", kDv},
};

// How far the card's picture may lie from ffmpeg's, on average over every
// sample, in 8-bit levels (the movies here lie within 0.7). The card mixes
// the two nearest samples each way where ffmpeg's scale filter mixes four,
// and 4:1:1 chroma and JPEG's colours are widened and converted by each a
// little differently: sharp edges of the test picture differ, flat areas do
// not. ffmpeg's RGB lies a third of a level below the exact conversion from
// Y'CbCr, where the card's lies within a fiftieth (the 2K movies here lie
// within 0.8). A picture left unscaled, cut, or in another format lies tens
// of levels away.
constexpr double kMeanLevels = 1.0;

// The 2K pictures a card with 2K modes shows in its 1556-line modes, in
// 10-bit RGB whatever the movie's codec.
constexpr FfmpegMovie k2KMovies[] = {
    {"2vuy-2048x1556", 2048, 1556, "24000/1001", k2vuy},
    {"v210-2048x1556", 2048, 1556, "24000/1001", kV210},
    {"mjpeg-2048x1556", 2048, 1556, "24000/1001", kMjpeg},
};

// Pictures of sizes no display mode shows, among them widths that are not a
// multiple of 2, 4 or 16, within 1 % of the shape of the mode chosen: each
// is scaled to fill its frame.
constexpr FfmpegMovie kOddMovies[] = {
    {"2vuy-721x486", 721, 486, "30000/1001", k2vuy},
    {"v210-1918x1080", 1918, 1080, "30000/1001", kV210}, {"v210-1916x1080", 1916, 1080, "30000/1001", kV210},
    {"mjpeg-1919x1080", 1919, 1080, "30000/1001", kMjpeg},
};

// Pictures of another shape than the frame of the mode chosen: 2K at 24 on
// a TARN 2, which goes to a 1080 mode at 24 in black bars above and below,
// a 16:9 picture nearest in size to 525 (shown at 4:3) likewise, and a
// narrower one in bars beside it.
constexpr FfmpegMovie kShapedMovies[] = {
    {"2vuy-2048x1080", 2048, 1080, "24", k2vuy},
    {"2vuy-1000x562", 1000, 562, "30000/1001", k2vuy},
    {"v210-2048x1080", 2048, 1080, "24", kV210},
    {"mjpeg-1600x1080", 1600, 1080, "30000/1001", kMjpeg},
};

// 'Qrez' movies of the sizes and rates of display modes, which the card
// shows whole, enlarged from the half size they hold.
struct QrezMovie {
    const char* name;
    uint16_t width, height;
    uint32_t timeScale, duration;
};

constexpr QrezMovie kQrezMovies[] = {
    {"qrez-525", 720, 486, 30000, 1001},     {"qrez-625", 720, 576, 2500, 100},
    {"qrez-720p", 1280, 720, 60000, 1001},   {"qrez-1080", 1920, 1080, 30000, 1001},
};
constexpr QrezMovie kQrez2KMovie = {"qrez-2k-1080", 2048, 1080, 24000, 1000};

// The card frame's samples in 10-bit steps, a quarter of an 8-bit level:
// Y'CbCr in the order Cb Y' Cr Y', 'v210' cut to 8 bits as ffmpeg's '2vuy'
// is; 10-bit RGB (its words as stored, big-endian) in the order R G B.
std::vector<uint16_t> Samples(const uint8_t* frame, const QYX::Brisa::Settings& card) {
    const auto width = static_cast<size_t>(card.GetFBWidth(false));
    const auto height = static_cast<size_t>(card.GetFBHeight(false));
    const auto rowBytes = static_cast<size_t>(card.GetRowBytes(false));
    const OSType format = card.GetFourCC(false);
    const size_t perPixel = format == 'R10k' ? 3 : 2;
    std::vector<uint16_t> samples(width * perPixel * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = frame + y * rowBytes;
        uint16_t* out = samples.data() + y * width * perPixel;
        for (size_t n = 0; n < width * perPixel; ++n) {
            if (format == 'v210') {
                out[n] = static_cast<uint16_t>((load_le32(row + n / 3 * 4) >> (10 * (n % 3))) & 0x3FC);
            } else if (format == 'R10k') {
                out[n] = static_cast<uint16_t>((load_be32(row + n / 3 * 4) >> (22 - 10 * (n % 3))) & 0x3FF);
            } else {
                out[n] = static_cast<uint16_t>(row[n] << 2);
            }
        }
    }
    return samples;
}

class PlayerScaledMovies : public playertest::PlayerFfmpeg {
protected:
    // Whose shape the picture on the card takes: the frame's, or its own.
    enum class Shape { kFrames, kPictures };
    // ffmpeg's test picture of the movie's size and rate, its first frame
    // three times: the first is shown at once; the second comes too soon
    // after it to be handed over a period ahead, and the third is timed.
    std::string WriteMovie(const FfmpegMovie& m) {
        const std::string path = root_.path() + "/" + m.name + ".mov";
        EXPECT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(m.width) + "x" +
                                          std::to_string(m.height) + ":rate=" + m.rate +
                                          " -vf trim=end_frame=1,loop=loop=2:size=1 -frames:v 3 " + m.codec + " " +
                                          path));
        return path;
    }
    // ffmpeg's decode of the movie's picture (`input` names it to ffmpeg)
    // through its filters (a scale to the frame first), in 10-bit steps in
    // the card frame's order: 8-bit '2vuy', or for an RGB frame R G B at the
    // card's levels (64 to 940).
    std::vector<uint16_t> FfmpegScale(const std::string& input, const std::string& raw, const std::string& filters,
                                      bool rgb) {
        EXPECT_TRUE(movietest::RunQuietly("ffmpeg -y " + input + " -frames:v 1 -vf " + filters +
                                          " -f rawvideo -pix_fmt " + (rgb ? "rgb48le " : "uyvy422 ") + raw));
        std::ifstream in(raw, std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        std::vector<uint16_t> samples(rgb ? bytes.size() / 2 : bytes.size());
        for (size_t n = 0; n < samples.size(); ++n) {
            samples[n] = rgb ? static_cast<uint16_t>(64 + ((bytes[2 * n] | bytes[2 * n + 1] << 8) * 876 + 32767) / 65535)
                             : static_cast<uint16_t>(bytes[n] << 2);
        }
        return samples;
    }

    // Plays each movie on the card and compares the card frames its
    // pictures land in, the one shown at once and the first timed one, with
    // ffmpeg's. A JPEG picture's colours are Rec. 601's; the platform's
    // decompressor draws an HD one in Rec. 709's, as the card shows HD, and
    // the card's RGB from it is the JPEG's.
    // With `shape`, ffmpeg's picture keeps its shape inside the frame, in
    // black bars.
    void ExpectEachFillsTheCardFrame(std::span<const FfmpegMovie> movies, Shape shape = Shape::kFrames) {
        for (const FfmpegMovie& m : movies) {
            SCOPED_TRACE(m.name);
            const std::string path = WriteMovie(m);
            const bool hdJpeg = m.codec == kMjpeg && m.height > 576;
            ExpectFillsTheCardFrame(
                path, "-i " + path, m.height,
                [hdJpeg](bool rgb) { return std::string(hdJpeg && !rgb ? ",colormatrix=bt601:bt709" : ""); }, shape);
        }
    }

    // Plays the movie at `path`, whose pictures are `pictureHeight` tall, on
    // the card; ffmpeg reads its picture from `input`, with the filters
    // `filters` gives for an RGB or a Y'CbCr frame after its scale.
    void ExpectFillsTheCardFrame(const std::string& path, const std::string& input, int pictureHeight,
                                 const std::function<std::string(bool rgb)>& filters, Shape shape = Shape::kFrames) {
        MyPlayer* player = open(path);
        ASSERT_TRUE(player && player->movie());
        makeMain(*player);
        ASSERT_TRUE(player->videoOutRunning());

        QYX::Brisa::Settings card;
        muxer().GetSettings(card);
        const int width = card.GetFBWidth(false), height = card.GetFBHeight(false);
        const OSType format = card.GetFourCC(false);
        const bool rgb = format == 'R10k';
        const size_t perPixel = rgb ? 3 : 2;
        // A picture of 480 lines stands in the 486 of the card's frame as DV
        // does; ffmpeg's stands at the top, unscaled.
        const bool dvLines = pictureHeight == 480 && height == 486;
        const std::string frame = std::to_string(width) + ":" + std::to_string(dvLines ? 480 : height);
        std::string scale = "scale=" + frame;
        if (shape == Shape::kPictures) {
            // Fitted into a frame of square pixels shown as the card's is
            // (525 and 625 at 4:3), in black, then made the card's size.
            const int shownWidth = width == 720 ? height * 4 / 3 : width;
            const std::string shown = std::to_string(shownWidth) + ":" + std::to_string(height);
            scale = "scale=" + shown + ":force_original_aspect_ratio=decrease,pad=" + shown + ":-1:-1";
            if (shownWidth != width) scale += ",scale=" + frame;
        }
        const std::vector<uint16_t> want = FfmpegScale(input, path + ".raw", scale + filters(rgb), rgb);
        ASSERT_EQ(want.size(), size_t(width) * perPixel * (dvLines ? 480 : height));
        const size_t first = dvLines ? size_t(width) * perPixel * 4 : 0;  // 480 lines from line 4
        // ffmpeg's RGB stops at black and white, where the card's goes
        // on a little: the card's is held to them too.
        const auto held = [rgb](int sample) { return rgb ? std::clamp(sample, 64, 940) : sample; };
        std::vector<double> means;
        PlayAndWatch(*player, 2, [&](const uint8_t* frame) {
            const std::vector<uint16_t> got = Samples(frame, card);
            double difference = 0;
            for (size_t n = 0; n < want.size(); ++n) difference += std::abs(held(got[first + n]) - int(want[n]));
            means.push_back(difference / 4 / double(want.size()));
            return static_cast<int>(means.size() - 1);
        });
        EXPECT_GE(means.size(), 2u) << "nothing written to the card, or not played";
        for (const double mean : means)
            EXPECT_LE(mean, kMeanLevels) << "on a " << width << "x" << height << " '" << FourCCText(format) << "' frame";
        player->close();
        appkit::test::processEvents();
    }

    // A 'Qrez' movie of the size and rate: ffmpeg's test picture at half
    // the size both ways, in the '2vuy' order 'Qrez' keeps, three times. The
    // picture's file is left beside the movie for ffmpeg to read.
    void ExpectQrezFillsTheCardFrame(const QrezMovie& m) {
        SCOPED_TRACE(m.name);
        const std::string half = std::to_string(m.width / 2) + "x" + std::to_string(m.height / 2);
        const std::string picture = root_.path() + "/" + m.name + ".uyvy";
        ASSERT_TRUE(movietest::RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=" + half +
                                          " -frames:v 1 -f rawvideo -pix_fmt uyvy422 " + picture));
        const moviefixture::Bytes sample = movietest::ReadAll(picture);
        ASSERT_EQ(sample.size(), size_t(m.width / 2) * 2 * size_t(m.height / 2));

        moviefixture::TrackSpec video;
        video.width = m.width;
        video.height = m.height;
        video.timeScale = m.timeScale;
        video.descriptions = {moviefixture::StoredVideoDescription('Qrez', m.width, m.height)};
        video.durations.assign(3, m.duration);
        video.samples.assign(3, sample);
        moviefixture::MovieRecipe recipe;
        recipe.timeScale = m.timeScale;
        recipe.tracks = {video};
        const std::string path = root_.path() + "/" + m.name + ".mov";
        const moviefixture::Bytes bytes = moviefixture::BuildMovie(recipe).movie;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        ExpectFillsTheCardFrame(path, "-f rawvideo -pix_fmt uyvy422 -s " + half + " -i " + picture, m.height,
                                [](bool) { return std::string(); });
    }
};

class PlayerScaled2vuyMovies : public PlayerScaledMovies {};
class PlayerScaledV210Movies : public PlayerScaledMovies {};
class PlayerScaledMjpegMovies : public PlayerScaledMovies {};
class PlayerScaledDvMovies : public PlayerScaledMovies {};

// The same on a VORN 2, the TARN 2's family with the 2K rasters.
class PlayerScaledMoviesOn2K : public PlayerScaledMovies {
protected:
    cardsim::SimCardConfig CardConfig() const override { return MAVKSimCardConfig(BOARD_ID_VORN2); }
};

TEST_F(PlayerScaled2vuyMovies, EachFillsTheCardFrameNearFfmpegsScale) { ExpectEachFillsTheCardFrame(k2vuyMovies); }
TEST_F(PlayerScaledV210Movies, EachFillsTheCardFrameNearFfmpegsScale) { ExpectEachFillsTheCardFrame(kV210Movies); }
TEST_F(PlayerScaledMjpegMovies, EachFillsTheCardFrameNearFfmpegsScale) { ExpectEachFillsTheCardFrame(kMjpegMovies); }
TEST_F(PlayerScaledDvMovies, EachFillsTheCardFrameNearFfmpegsScale) { ExpectEachFillsTheCardFrame(kDvMovies); }

// A mode of the picture's size and rate shows it, whatever codec the mode
// lists: the picture is converted to the mode's pixel format on its way.
TEST_F(PlayerScaledMovies, APictureNoModeShowsIsScaledToTheFrameOfTheModeChosen) {
    ExpectEachFillsTheCardFrame(kOddMovies);
}

TEST_F(PlayerScaledMovies, APictureOfAnotherShapeThanTheModesKeepsItsShapeInBlack) {
    ExpectEachFillsTheCardFrame(kShapedMovies, Shape::kPictures);
}

TEST_F(PlayerScaledMoviesOn2K, A2KPictureInAnyCodecFillsA2KModesFrame) { ExpectEachFillsTheCardFrame(k2KMovies); }

}  // namespace

// A 'Qrez' movie of a mode's size fills the mode's frame, on cards with and
// without a 'Qrez' scaler.
TEST_F(PlayerScaledMovies, AQrezMovieFillsTheFrameOfItsMode) {
    for (const QrezMovie& m : kQrezMovies) ExpectQrezFillsTheCardFrame(m);
}

TEST_F(PlayerScaledMoviesOn2K, AQrezMovieFillsTheFrameOfItsMode) {
    for (const QrezMovie& m : kQrezMovies) ExpectQrezFillsTheCardFrame(m);
    ExpectQrezFillsTheCardFrame(kQrez2KMovie);
}

class PlayerScaledMoviesOnAQrezScaler : public PlayerScaledMovies {
protected:
    cardsim::SimCardConfig CardConfig() const override { return MAVKSimCardConfig(BOARD_ID_VORNLARK); }
};

// There the card enlarges the timed pictures, the video output the one shown
// at once, alike.
TEST_F(PlayerScaledMoviesOnAQrezScaler, AQrezMovieFillsTheFrameOfItsMode) {
    for (const QrezMovie& m : kQrezMovies) {
        ExpectQrezFillsTheCardFrame(m);
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        EXPECT_TRUE(std::ranges::any_of(shown, [](const muxersim::ShownFrame& f) { return f.scaling[1] != 0; }))
            << m.name << ": no picture went to the card's 'Qrez' scaler";
    }
}
