/*
 * Checks what a MyMovie model reads from synthetic QuickTime files: failed opens and their log
 * lines, the defaults of a movie without video, rate, size and codec from the video sample
 * description, colour extensions, a bounded codec name, and frame counts and averages in media and
 * movie time. Most tests build a recipe of tracks and construct a ModelMovie, which writes the
 * file and opens it. They then assert that get() is non-null before comparing the accessors
 * reached through the arrow. One test edits the built bytes before opening them, to feed the
 * parser a malformed length.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "modelmovie.h"
#include "platform/quicktime/movietestsupport.h"

using namespace modelmovie;
using moviefixture::Bytes;
using tarntv::MyMovie;

// A missing file and a file of 64 'x' bytes both fail the same way: initWithURL returns nullptr
// and logs the generic line naming the path.
TEST(MyMovie, WhatCannotBeOpenedIsNoMovieAndIsLogged) {
    testsupport::OutsideFolder folder;
    const std::string text = (folder.path() / "notes.mov").string();
    moviefixture::WriteFile(text, Bytes(64, 'x'));
    // A fresh LogCapture on each pass means each contains() check sees only the log of the path
    // being tried.
    for (const std::string& path : {(folder.path() / "missing.mov").string(), text}) {
        fnd::LogCapture log;
        EXPECT_EQ(MyMovie::initWithURL(path), nullptr) << path;
        EXPECT_TRUE(log.contains("Error: could not initialize QuickTime movie from " + path)) << path;
    }
    // The movie layer's reason follows.
    fnd::LogCapture log;
    // Opening the non-movie file again under a new capture shows the second, more specific line,
    // which names the missing 'moov' atom.
    EXPECT_EQ(MyMovie::initWithURL(text), nullptr);
    EXPECT_TRUE(log.contains(text + ": the file holds no complete movie ('moov')"));
}

// A sound-only movie fails getVideoInfo with -1 while getMovieInfo still succeeds, so every video
// field keeps its initial value: a 720x486 frame, no codec, a zero rate and depth, and 100 as the
// average frame duration.
TEST(MyMovie, AMovieWithoutVideoKeepsTheDefaults) {
    const ModelMovie movie(Recipe({movietest::SmallSound(1200, 1)}));
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_EQ(movie->getVideoInfo(), -1);
    EXPECT_EQ(movie->getMovieInfo(), noErr);
    EXPECT_EQ(movie->codecType(), 0u);
    EXPECT_EQ(movie->codecString(), "");
    EXPECT_EQ(movie->frameSize(), (appkit::Size{720, 486}));
    EXPECT_EQ(movie->frameRate(), 0);
    EXPECT_EQ(movie->depth(), 0);
    EXPECT_EQ(movie->frameCount(), 0u);
    EXPECT_FALSE(movie->hasTimeCodeTrack());
    EXPECT_FALSE(movie->hasColrGamaInfo());
    EXPECT_EQ(movie->avgFrameDuration(), 100);
    // No video frame was found in the movie, so there is no frame duration
    // to turn a movie time into timecode with.
    EXPECT_EQ(movie->avgMovieFrameDuration(), 0);
    EXPECT_EQ(movie->getTimecodeStringAtTime(600), "--:--:--:--");
    EXPECT_EQ(movie->getDurationAsTimecodeString(), "--:--:--:--");
    // Without video, frame counts are turned into text at 30 a second: 1800 frames / 30 = 60
    // seconds, so the result is 00:01:00:00, with the leading space that marks real text rather
    // than the dashes.
    EXPECT_EQ(movie->getTimecodeStringForFrameCount(1800), " 00:01:00:00");  // 30 without video
}

// frameRate is a 16.16 Fixed. 2500/100 gives exactly 25 (0x00190000) and 24000/1001 gives the
// 23.976 value. 2100/100 = 21 is not shown as such; the model reports 29.97 instead. GetTrackFPS
// still succeeds in all three cases.
TEST(MyMovie, VideoTrackInformation) {
    struct Case { const char* what; uint32_t scale, duration; Fixed rate; };
    const Case cases[] = {
        {"25 fps", 2500, 100, 0x00190000},
        {"23.976 fps", 24000, 1001, 0x0017F9DB},
        {"21 fps: the model shows 29.97", 2100, 100, 0x001DF851},
    };
    for (const auto& c : cases) {
        // Ten equal frames in the fixture's default 16x16, 24-bit '2vuy' description, so only the
        // time scale and the duration vary between cases.
        const ModelMovie movie(Recipe({Video(std::vector<uint32_t>(10, c.duration), c.scale)}));
        ASSERT_NE(movie.get(), nullptr) << c.what;
        EXPECT_EQ(movie->codecType(), OSType('2vuy')) << c.what;
        EXPECT_EQ(movie->codecString(), "Component Video") << c.what;
        EXPECT_EQ(movie->frameSize(), (appkit::Size{16, 16})) << c.what;
        EXPECT_EQ(movie->aspectRatio(), 1.0f) << c.what;
        EXPECT_EQ(movie->depth(), 24) << c.what;
        EXPECT_EQ(movie->frameCount(), 10u) << c.what;
        EXPECT_EQ(movie->frameRate(), c.rate) << c.what;
        EXPECT_EQ(movie->GetTrackFPS(), noErr) << c.what;
    }
}

// The extensions of the sample description drive three outputs. With none, the flag stays false,
// with the default gamma and a matrix of 6. 'colr' alone sets the flag, a gamma and a matrix of 1.
// 'gama' alone sets the gamma but keeps matrix 6. With both, the 'gama' value is the gamma
// reported.
TEST(MyMovie, ColourInformationFromTheDescriptionsExtensions) {
    using moviefixture::ColrNclc;
    using moviefixture::Gama;
    using moviefixture::Join;
    struct Case { const char* what; Bytes extensions; bool flag; Fixed gamma; uint16_t matrix; };
    const Case cases[] = {
        {"none: the defaults", {}, false, 0x00023333, 6},
        {"'colr' with the 709 transfer", ColrNclc(1, 1, 1), true, 0x000238E4, 1},
        {"'gama' alone", Gama(0x00018000), true, 0x00018000, 6},
        {"both", Join({ColrNclc(6, 2, 6), Gama(0x0001CCCC)}), true, 0x0001CCCC, 6},
    };
    for (const auto& c : cases) {
        // Three frames of 100 at a scale of 600; only the extensions on the description change
        // from case to case.
        const ModelMovie movie(Recipe({Video({100, 100, 100}, 600, c.extensions)}));
        ASSERT_NE(movie.get(), nullptr) << c.what;
        EXPECT_EQ(movie->hasColrGamaInfo(), c.flag) << c.what;
        EXPECT_EQ(movie->gamma(), c.gamma) << c.what;
        EXPECT_EQ(movie->colorSpace(), c.matrix) << c.what;
    }
}

// The track's media type is changed to 'MPEG' and given a 320x240 size. The frame size then comes
// from that width and height, and the 'colr' extension on the description is ignored: the flag is
// false, the gamma is fixed1 and the colour space is 0. GetTrackFPS fails for this media.
TEST(MyMovie, AnMpegTrackTakesItsSizeFromTheBox) {
    moviefixture::TrackSpec mpeg = Video(std::vector<uint32_t>(10, 20), 600, moviefixture::ColrNclc(1, 1, 1));
    mpeg.mediaType = 'MPEG';
    mpeg.width = 320;
    mpeg.height = 240;
    const ModelMovie movie(Recipe({mpeg}));
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_EQ(movie->codecType(), OSType('MPEG'));
    EXPECT_EQ(movie->depth(), 24);
    EXPECT_EQ(movie->frameSize(), (appkit::Size{320, 240}));
    EXPECT_EQ(movie->frameCount(), 10u);
    EXPECT_EQ(movie->avgFrameDuration(), 20);
    EXPECT_FALSE(movie->hasColrGamaInfo());
    EXPECT_EQ(movie->gamma(), fixed1);
    EXPECT_EQ(movie->colorSpace(), 0);
    // The media states no rate: the model shows its default.
    EXPECT_EQ(movie->frameRate(), 0x001DF851);
    EXPECT_NE(movie->GetTrackFPS(), noErr);
}

// The compressor name in a video sample description is a Pascal string in a 32-byte field, with
// its length byte 50 bytes into the entry. The test sets that length to 200. The name read back
// still stops at the 31 characters the field can hold after the length byte.
TEST(MyMovie, TheCodecNameIsBoundedByItsField) {
    const std::string name(31, 'N');
    moviefixture::TrackSpec video = Video({100, 100});
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', 16, 16, {}, 24, name)};
    Bytes file = moviefixture::BuildMovie(Recipe({video})).movie;
    const size_t entry = moviefixture::FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stsd', '2vuy'});
    ASSERT_NE(entry, SIZE_MAX);
    // Confirms the offset really points at the name's length byte before it is overwritten.
    ASSERT_EQ(file[entry + 50], 31);
    file[entry + 50] = 200;  // the length byte says more than the field holds
    const ModelMovie movie(file);
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_EQ(movie->codecString(), name);
}

// Each case holds the expected media-time figure and its movie-time twin, which is a quarter of
// it. In the first case the frames after the first last 400, so the average is 400. The reported
// first start, 400, is how much the 800-unit first frame exceeds that average; in movie time these
// are 100 and 100. With only two frames, 40 and 80, the average is their mean, 60, and the first
// start is 0.
TEST(MyMovie, FrameCountsAndAveragesInMediaAndMovieTime) {
    // The media counts four times as fast as the movie, so each pair of
    // figures shows which time it was counted in.
    struct Case {
        const char* what;
        std::vector<uint32_t> durations;
        bool longSound;
        int32_t average, movieAverage, firstStart, firstMovieStart;
    };
    const Case cases[] = {
        {"a first frame twice as long", {800, 400, 400, 400, 400}, false, 400, 100, 400, 100},
        {"two frames of 10 and 20", {40, 80}, false, 60, 15, 0, 0},
        {"one frame", {400}, false, 400, 100, 0, 0},
        {"sound outlasting the video", {400, 400, 400, 400}, true, 400, 100, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<moviefixture::TrackSpec> tracks = {Video(c.durations, 2400)};
        // The sound runs 6000 units, well past the video's 500 units of movie time. Its averages
        // match the no-sound case, so they come from the video frames alone.
        if (c.longSound) tracks.push_back(movietest::SmallSound(6000));
        const ModelMovie movie(Recipe(tracks));
        ASSERT_NE(movie.get(), nullptr) << c.what;
        EXPECT_EQ(movie->frameCount(), c.durations.size()) << c.what;
        EXPECT_EQ(movie->avgFrameDuration(), c.average) << c.what;
        EXPECT_EQ(movie->avgMovieFrameDuration(), c.movieAverage) << c.what;
        EXPECT_EQ(movie->firstFrameStartTime(), c.firstStart) << c.what;
        EXPECT_EQ(movie->firstFrameMovieStartTime(), c.firstMovieStart) << c.what;
        // Recounting from the model's own QuickTime movie must agree with the number of durations
        // put into the recipe.
        EXPECT_EQ(movie->countMovieFrames(movie->qtMovie()), c.durations.size()) << c.what;
    }
}

// Frames of 40, 20 and 20 give an average of 20 in both media and movie time. Passing nullptr to
// either counter returns 0 and logs a line naming the function. After those calls the first start
// reads 0, while the averages keep their counted values.
TEST(MyMovie, ANullMovieOrMediaEndsTheCountAndIsLogged) {
    const ModelMovie movie(Recipe({Video({40, 20, 20})}));
    ASSERT_NE(movie.get(), nullptr);
    fnd::LogCapture log;
    EXPECT_EQ(movie->countMovieFrames(nullptr), 0u);
    EXPECT_TRUE(log.contains("NULL movie in countMovieFrames (macapps/TarnTV/MyMovie, line 302)"));
    EXPECT_EQ(movie->countMediaFrames(nullptr), 0u);
    EXPECT_TRUE(log.contains("NULL Media in countMediaFrames (macapps/TarnTV/MyMovie, line 371)"));
    // The averages of the movie stay as they were counted.
    EXPECT_EQ(movie->avgFrameDuration(), 20);
    EXPECT_EQ(movie->avgMovieFrameDuration(), 20);
    EXPECT_EQ(movie->firstFrameStartTime(), 0);  // the first durations were cleared
}
