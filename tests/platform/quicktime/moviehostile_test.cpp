// Files that once broke or stalled the movie layer: each opens and answers
// within bounds, or is refused with a reason.
#include <gtest/gtest.h>

#include "movietestsupport.h"

using namespace moviefixture;
using namespace movietest;

TEST(MovieHostile, AMediaOfNoTypeStillHoldsItsSamples) {
    // Its handler names no media type; its tables hold 400 samples.
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(ReadHostileMovie("sound-track-zero-samples.mov"), movie.out()), noErr) << GetMovieFileProblem();
    const Media media = GetTrackMedia(GetMovieIndTrack(movie.get(), 3));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(GetMediaSampleCount(media), 400);
    EXPECT_EQ(GetMediaDuration(media), 400);
    TimeValue time = -1;
    GetMediaNextInterestingTime(media, nextTimeStep, 0, fixed1, &time, nullptr);
    EXPECT_EQ(time, 1);
}
