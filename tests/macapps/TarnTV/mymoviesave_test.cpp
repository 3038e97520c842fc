/*
 * Checks how a MyMovie writes itself out: a hidden timecode track saved into its own file, a
 * reference copy and a flattened copy, saves that fail, and a timecode track refused for a
 * sound-only movie. Every test opens the ten-frame movie and changes its box to a window size
 * first, so a save has to write the box the movie was opened with. Each saved file is reopened on
 * its own to compare that box and every frame's bytes. Where ffprobe is installed, it checks the
 * written files independently; otherwise that last part is skipped.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/log.h"
#include "modelmovie.h"
#include "platform/quicktime/movietestsupport.h"
#include "support/programoutput.h"

using namespace modelmovie;
using moviefixture::Bytes;

namespace {

// The opened box matches the fixture's 16x16 frames. The window box differs from it, so a test can
// tell the saved box from the one the live movie shows.
constexpr Rect kOpenedBox{0, 0, 16, 16};
constexpr Rect kWindowBox{0, 0, 48, 32};

// Ten 30 fps frames, whole 16x16 '2vuy' pictures so that ffprobe reads them.
constexpr size_t kFrameBytes = 16 * 16 * 2;

// 16x16 pixels at 2 bytes each in '2vuy' is 512 bytes a frame, and 20 units at the default 600
// scale makes 30 frames a second.
moviefixture::TrackSpec TenFrameVideo() {
    moviefixture::TrackSpec video = Video(std::vector<uint32_t>(10, 20));
    video.samples = moviefixture::NumberedSamples(10, kFrameBytes, 1);
    return video;
}

ModelMovie TenFrames() { return ModelMovie(Recipe({TenFrameVideo()})); }

// The window shows the movie at another size than it was opened with.
void ShowInWindow(const ModelMovie& movie) { SetMovieBox(movie->qtMovie(), &kWindowBox); }

// Reads the box the movie currently has, whatever it was opened with.
Rect BoxOf(Movie movie) {
    Rect box;
    GetMovieBox(movie, &box);
    return box;
}

// The movie reopened from `path` shows the ten frames at the box it was opened with.
void ExpectTheTenFrames(const std::string& path) {
    // A separate open of the saved file, so the comparison does not pass merely because the same
    // in-memory movie is being read again.
    const std::unique_ptr<tarntv::MyMovie> reopened = tarntv::MyMovie::initWithURL(path);
    ASSERT_NE(reopened, nullptr) << path;
    EXPECT_EQ(BoxOf(reopened->qtMovie()), kOpenedBox) << path;
    ASSERT_EQ(reopened->frameCount(), 10u) << path;
    const std::vector<Bytes> samples = moviefixture::NumberedSamples(10, kFrameBytes, 1);
    for (int32_t frame = 0; frame < 10; ++frame) {
        uint32_t size = 0;
        const Handle data = reopened->pixelDataForFrame(frame, &size);
        ASSERT_NE(data, nullptr) << path << " frame " << frame;
        EXPECT_EQ(Bytes(*data, *data + size), samples[frame]) << path << " frame " << frame;
    }
}

// The size of the file's movie atom (the last, when a save appended one).
uint32_t MovieAtomSize(const Bytes& file) {
    uint32_t size = 0;
    // Walks the top-level atoms. Each starts with a 4-byte big-endian size followed by its type. A
    // size below 8 ends the walk, since it could not advance. Because later matches overwrite
    // earlier ones, the last 'moov' wins. For example, atoms of 'ftyp' 20, 'mdat' 5120, 'moov' 800
    // and an appended 'moov' 900 give 900.
    for (size_t at = 0; at + 8 <= file.size() && load_be32(&file[at]) >= 8; at += load_be32(&file[at])) {
        if (load_be32(&file[at + 4]) == 'moov') size = load_be32(&file[at]);
    }
    return size;
}

std::string Probe(const std::string& path) {
    // -count_frames makes ffprobe decode the stream and print nb_read_frames; its error output is
    // discarded so only stream fields remain in the text.
    return ProgramOutput("ffprobe -v error -count_frames -show_streams " + path + " 2>/dev/null");
}

}  // namespace

// The timecode track is added but not seen by this model, which read its tracks when opened. After
// updateMovieFile, the size the model reports must equal the last 'moov' atom in the file. The
// reopened movie has the track: time 60 is frame 60/20 = 3, and time 200 is frame 10, the end. The
// track is disabled, and the video refers to it through 'tref'/'tmcd'.
TEST(MyMovieSave, TheHiddenTimecodeTrackSavedInPlace) {
    const ModelMovie movie = TenFrames();
    ASSERT_NE(movie.get(), nullptr);
    ShowInWindow(movie);
    ASSERT_EQ(movie->addDummyTimecodeTrackToMovie(), noErr);
    EXPECT_FALSE(movie->hasTimeCodeTrack());  // the model reads what the movie had when opened
    const Rect shown = BoxOf(movie->qtMovie());
    ASSERT_EQ(movie->updateMovieFile(), noErr);
    EXPECT_EQ(BoxOf(movie->qtMovie()), shown);
    const Bytes file = movietest::ReadAll(movie.path());
    EXPECT_EQ(movie->getMovieResourceSize(), MovieAtomSize(file));

    ExpectTheTenFrames(movie.path());
    const std::unique_ptr<tarntv::MyMovie> reopened = tarntv::MyMovie::initWithURL(movie.path());
    ASSERT_TRUE(reopened->hasTimeCodeTrack());
    EXPECT_EQ(reopened->getTimecodeStringAtTime(0), " 00:00:00:00");
    EXPECT_EQ(reopened->getTimecodeStringAtTime(60), " 00:00:00:03");
    EXPECT_EQ(reopened->getTimecodeStringAtTime(200), " 00:00:00:10");
    EXPECT_EQ(reopened->dpxTimecodeForFrame(9), 0x00000009u);
    const Track timecode = movietest::TrackOfType(reopened->qtMovie(), TimeCodeMediaType);
    EXPECT_FALSE(GetTrackEnabled(timecode));
    EXPECT_NE(moviefixture::FindAtom(file, {'moov', 'trak', 'tref', 'tmcd'}), SIZE_MAX);

    // Everything after this needs ffprobe; without it the test ends as skipped rather than failed.
    if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    const std::string streams = Probe(movie.path());
    EXPECT_NE(streams.find("codec_tag_string=2vuy"), std::string::npos) << streams;
    EXPECT_NE(streams.find("nb_read_frames=10"), std::string::npos) << streams;
    EXPECT_NE(streams.find("timecode=00:00:00:00"), std::string::npos) << streams;
}

// The reference copy holds the original file's path as bytes and is smaller than two frames (1024
// bytes). The flattened copy is larger than all ten frames (5120 bytes), so it carries the samples
// itself. Neither save changes the live movie's window box.
TEST(MyMovieSave, ReferenceAndSelfContainedCopies) {
    const ModelMovie movie = TenFrames();
    ASSERT_NE(movie.get(), nullptr);
    ShowInWindow(movie);
    const std::string reference = movie.pathFor("reference.mov"), flattened = movie.pathFor("flattened.mov");
    ASSERT_EQ(movie->saveToFile(reference, 0), noErr);
    ASSERT_EQ(movie->flattenToFile(flattened, 'ZbTV'), noErr);
    EXPECT_EQ(BoxOf(movie->qtMovie()), kWindowBox);
    ExpectTheTenFrames(reference);
    ExpectTheTenFrames(flattened);
    // The reference movie names the original's file; the flattened one holds the frames.
    const Bytes referenceFile = movietest::ReadAll(reference);
    EXPECT_NE(std::search(referenceFile.begin(), referenceFile.end(), movie.path().begin(), movie.path().end()),
              referenceFile.end());
    EXPECT_LT(std::filesystem::file_size(reference), 2 * kFrameBytes);
    EXPECT_GT(std::filesystem::file_size(flattened), 10 * kFrameBytes);

    if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    EXPECT_NE(Probe(flattened).find("nb_read_frames=10"), std::string::npos);
}

// Saving into a folder that does not exist fails. Flattening fails both there and onto the movie's
// own file, whose samples it would be reading, and that failure is logged. No folder is created,
// and the live movie and its file are left unchanged.
TEST(MyMovieSave, AFailedSaveReportsItsError) {
    const ModelMovie movie = TenFrames();
    ASSERT_NE(movie.get(), nullptr);
    ShowInWindow(movie);
    const std::string nowhere = movie.pathFor("missing/copy.mov");
    // The storage is made at once, the file only when the movie is written
    // into it: that write's failure is the save's.
    EXPECT_NE(movie->saveToFile(nowhere, 0), noErr);
    {
        fnd::LogCapture log;
        EXPECT_NE(movie->flattenToFile(nowhere, 0), noErr);
        EXPECT_NE(movie->flattenToFile(movie.path(), 0), noErr);  // onto its own samples
        EXPECT_TRUE(log.contains("Error in FlattenMovieDataToDataRef()"));
    }
    EXPECT_FALSE(std::filesystem::exists(movie.pathFor("missing")));
    EXPECT_EQ(BoxOf(movie->qtMovie()), kWindowBox);
    ExpectTheTenFrames(movie.path());
}

// With no video track there is nothing for the timecode track to refer to: the call returns
// invalidTrack and the movie still has its one sound track.
TEST(MyMovieSave, TheHiddenTimecodeTrackNeedsVideo) {
    const ModelMovie movie(Recipe({movietest::SmallSound(600, 1)}));
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_EQ(movie->addDummyTimecodeTrackToMovie(), invalidTrack);
    EXPECT_EQ(GetMovieTrackCount(movie->qtMovie()), 1);
}
