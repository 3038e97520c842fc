// A fixture for tests of movies at play: a ten-frame movie (frames of 100 at
// scale 600, so a duration of 1000) on a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "movietestsupport.h"
#include "quicktime/play/movieplayback.h"
#include "support/settableclock.h"

namespace movietest {

class ClockedMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        clock_ = std::make_unique<testsupport::SettableClock>(600);
        moviefixture::MovieRecipe recipe;
        recipe.tracks = {SmallVideo(10)};
        ASSERT_EQ(OpenFromMemory(moviefixture::BuildMovie(recipe).movie, movie_.out()), noErr);
        SetMovieMasterClock(movie(), clock_->instance(), nullptr);
    }
    void TearDown() override {
        DisposeMovie(movie());
        clock_.reset();
        quicktime::ResetComponentsForTests();
    }

    Movie movie() const { return movie_.get(); }
    TimeValue Now() const { return GetMovieTime(movie(), nullptr); }

    std::unique_ptr<testsupport::SettableClock> clock_;
    ScopedMovie movie_;
};

}  // namespace movietest
