/*
 * Checks MovieObject against movie files the fixture writes into a folder. A two-frame movie opens
 * with its one track, its 32x16 box and the sample bytes as stored. Destroying the object disposes
 * of its movie. Files that hold no movie leave a null movie and a nonzero open error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "movieview/movieobject.h"
#include "quicktime/toolbox/memory.h"
#include "smallmovie.h"
#include "support/outsidefolder.h"

using namespace moviefixture;
using movieview::MovieObject;
using movieviewtest::kFrameBytes;
using movieviewtest::SmallMovie;

namespace {

class MovieObjects : public ::testing::Test {
protected:
    // Writes the bytes under the given name inside folder_ and returns the joined path as a
    // string, ready for MovieObject's constructor.
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = (folder_.path() / name).string();
        WriteFile(path, bytes);
        return path;
    }
    testsupport::OutsideFolder folder_;
};

}  // namespace

TEST_F(MovieObjects, OpensTheFileAndReadsSamplesFromIt) {
    const MovieRecipe recipe = SmallMovie(NumberedSamples(2, kFrameBytes, 7));
    MovieObject object(write("two frames.mov", BuildMovie(recipe).movie));
    ASSERT_EQ(object.openError(), noErr);
    const Movie movie = object.qtMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(GetMovieTrackCount(movie), 1);
    Rect box{};
    GetMovieBox(movie, &box);
    EXPECT_EQ(box.right - box.left, 32);
    EXPECT_EQ(box.bottom - box.top, 16);

    // The second frame's bytes come from the file as stored.
    const Media media = GetTrackMedia(GetMovieIndTrack(movie, 1));
    Handle data = NewHandle(0);
    int32_t size = 0;
    // Each frame lasts 60 units, so movie time 60 falls on the second sample (index 1), whose
    // bytes are then compared with the recipe's.
    ASSERT_EQ(GetMediaSample(media, data, 0, &size, 60, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    ASSERT_EQ(size_t(size), kFrameBytes);
    EXPECT_EQ(std::memcmp(*data, recipe.tracks[0].samples[1].data(), kFrameBytes), 0);
    DisposeHandle(data);
}

TEST_F(MovieObjects, DisposesOfItsMovieWhenItGoes) {
    Movie movie = nullptr;
    {
        MovieObject object(write("movie.mov", BuildMovie(SmallMovie(NumberedSamples(2, kFrameBytes, 7))).movie));
        movie = object.qtMovie();
        ASSERT_EQ(GetMovieTrackCount(movie), 1);
    }
    // The object is gone, so movie is now a stale handle; the test expects the toolbox to report
    // no tracks and invalidMovie, not the earlier count of 1.
    EXPECT_EQ(GetMovieTrackCount(movie), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST_F(MovieObjects, FilesThatAreNoMovieLeaveNoMovieAndSayWhy) {
    // An error of 0 leaves the exact code open: any code other than noErr passes for that case.
    struct Case { const char* what; std::string path; OSErr error; };
    const Case cases[] = {
        {"missing file", (folder_.path() / "missing.mov").string(), fnfErr},
        {"a folder", folder_.path().string(), ioErr},
        {"text", write("notes.mov", Fields().text("not a movie at all").take()), 0},
        {"empty", write("empty.mov", {}), 0},
    };
    for (const auto& c : cases) {
        MovieObject object(c.path);
        EXPECT_EQ(object.qtMovie(), nullptr) << c.what;
        if (c.error) {
            EXPECT_EQ(object.openError(), c.error) << c.what;
        } else {
            EXPECT_NE(object.openError(), noErr) << c.what;
        }
    }
}
