#include <gtest/gtest.h>

#include <cstring>

#include "foundation/log.h"
#include "modelmovie.h"

using namespace modelmovie;
using moviefixture::Bytes;

namespace {

// Four frames at 30 a second, the first twice as long, with a timecode
// track (in the video's time scale) starting at `firstFrame`.
ModelMovie MovieWithTimecode(uint32_t firstFrame) {
    moviefixture::TrackSpec video = Video({40, 20, 20, 20});
    video.references = {{'tmcd', {2}}};
    return ModelMovie(Recipe({video, Timecode(0, 600, 20, 30, firstFrame, 100)}));
}

}  // namespace

TEST(MyMovieFrames, MediaTimesAndBytesOfEachFrame) {
    const ModelMovie movie = MovieWithTimecode(0);
    ASSERT_NE(movie.get(), nullptr);
    const std::vector<Bytes> samples = moviefixture::NumberedSamples(4, 8, 1);
    const TimeValue starts[] = {0, 40, 60, 80};
    for (int32_t frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(movie->getMediaTimeForFrame(frame), starts[frame]) << frame;
        uint32_t size = 0;
        const Handle data = movie->pixelDataForFrame(frame, &size);
        ASSERT_NE(data, nullptr) << frame;
        ASSERT_EQ(size, samples[frame].size()) << frame;
        EXPECT_EQ(Bytes(*data, *data + size), samples[frame]) << frame;
    }
    for (const int32_t past : {4, 5, -1}) {
        EXPECT_EQ(movie->getMediaTimeForFrame(past), -1) << past;
        fnd::LogCapture log;
        uint32_t size = 99;
        EXPECT_EQ(movie->pixelDataForFrame(past, &size), nullptr) << past;
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(log.contains("pixelDataForFrame:" + std::to_string(past) +
                                 " - frame is past the end of the Media!?"))
            << past;
    }
}

TEST(MyMovieFrames, DpxTimecodeWords) {
    const ModelMovie movie = MovieWithTimecode(((1 * 60 + 2) * 60 + 3) * 30 + 4);  // 01:02:03:04
    ASSERT_NE(movie.get(), nullptr);
    // Frame 1 onwards are counted as if the first frame had lasted the
    // average: frame 1 is the second timecode, not the third.
    struct Case { int32_t frame; uint32_t word; };
    constexpr Case cases[] = {{0, 0x01020304}, {1, 0x01020305}, {3, 0x01020307}, {4, 0xFFFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(movie->dpxTimecodeForFrame(c.frame), c.word) << c.frame;

    const ModelMovie plain(Recipe({Video({20, 20})}));
    EXPECT_EQ(plain->dpxTimecodeForFrame(0), 0xFFFFFFFFu);
}
