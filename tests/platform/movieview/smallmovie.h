// The movies of the movie view's tests: one 32x16 '2vuy' track, a frame of
// 60 units at 600 a second for each sample given (1024 bytes a frame); and
// the suites' set-up: the application, the movie layer and its platform
// components.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "appkit/testharness.h"
#include "quicktime/components/components.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/platformcomponents.h"
#include "support/moviefixture.h"

namespace movieviewtest {

class MovieViewSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        appkit::test::ensureApplication();
        EnterMovies();
        quicktime::ResetComponentsForTests();
        quicktime::RegisterPlatformComponents();
    }
    static void TearDownTestSuite() { quicktime::ResetComponentsForTests(); }
};

constexpr size_t kFrameBytes = 32 * 16 * 2;

inline moviefixture::MovieRecipe SmallMovie(std::vector<moviefixture::Bytes> samples) {
    moviefixture::TrackSpec video;
    video.width = 32;
    video.height = 16;
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', 32, 16)};
    video.durations.assign(samples.size(), 60);
    video.samples = std::move(samples);
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {video};
    return recipe;
}

}  // namespace movieviewtest
