// The player on a simulated TARN 2 with movies whose samples cannot make the
// pictures their descriptions name: 1080 'v210' samples of one byte, and
// 960x720 '2vuy' samples that hold a 720x486 picture. The log says so once,
// with the sample's size, and counts them; it blames them on no lateness.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "endtoendfixture.h"
#include "foundation/log.h"
#include "support/moviefixture.h"

namespace {

using tarntv::MyPlayer;

class PlayerPicturelessSamples : public playertest::PlayerEndToEnd {
protected:
    // A movie of `count` samples of `sampleBytes` each, at 29.97.
    std::string WriteMovie(const std::string& name, OSType codec, uint16_t width, uint16_t height, size_t sampleBytes,
                           int count) {
        moviefixture::TrackSpec video;
        video.width = width;
        video.height = height;
        video.timeScale = 30000;
        video.descriptions = {moviefixture::StoredVideoDescription(codec, width, height)};
        video.durations.assign(size_t(count), 1001);
        video.samples.assign(size_t(count), moviefixture::Bytes(sampleBytes, 0x40));
        moviefixture::MovieRecipe recipe;
        recipe.timeScale = 30000;
        recipe.tracks = {video};
        const std::string path = root_.path() + "/" + name;
        const moviefixture::Bytes bytes = moviefixture::BuildMovie(recipe).movie;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static int Count(const std::vector<std::string>& lines, const std::string& part) {
        int count = 0;
        for (const std::string& line : lines) count += line.find(part) != std::string::npos;
        return count;
    }
};

TEST_F(PlayerPicturelessSamples, AreSaidOnceAndCountedNeverTakenForLate) {
    struct Case {
        const char* name;
        OSType codec;
        uint16_t width, height;
        size_t sampleBytes;
        const char* said;
    };
    const Case cases[] = {
        {"v210-1080-one-byte.mov", 'v210', 1920, 1080, 1,
         "The track's sample 1, of 1 bytes, cannot make its 1920x1080 'v210' picture"},
        {"2vuy-960x720-holding-sd.mov", '2vuy', 960, 720, size_t{720} * 2 * 486,
         "The track's sample 1, of 699840 bytes, cannot make its 960x720 '2vuy' picture"},
    };
    constexpr int kSamples = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteMovie(c.name, c.codec, c.width, c.height, c.sampleBytes, kSamples);
        fnd::LogCapture log;
        MyPlayer* player = open(path);
        ASSERT_TRUE(player && player->movie());
        makeMain(*player);
        ASSERT_TRUE(player->videoOutRunning());
        // Shown where it stands, then played to its end.
        const std::vector<int> seen = PlayAndWatch(*player, kSamples, [](const uint8_t*) { return 0; });
        player->close();
        appkit::test::processEvents();

        const std::vector<std::string> lines = log.messages();
        EXPECT_EQ(Count(lines, c.said), 1) << ::testing::PrintToString(lines);
        EXPECT_EQ(Count(lines, "of the track's samples from sample 1 could not be drawn"), 1)
            << ::testing::PrintToString(lines);
        // Only the frame after the one standing comes too soon to be handed
        // over a period ahead; no other is taken for late.
        EXPECT_EQ(Count(lines, "as too late"), Count(lines, "refused 1 frame(s) from time 1001 as too late"))
            << ::testing::PrintToString(lines);
        for (const int shown : seen) EXPECT_EQ(shown, -1) << "a picture reached the card";
    }
}

}  // namespace
