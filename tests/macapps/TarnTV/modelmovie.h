// Movie files made from fixture recipes in a temporary folder and opened in
// the movie model, as the player opens one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TarnTV/mymovie.h"
#include "support/moviefixture.h"
#include "support/outsidefolder.h"

namespace modelmovie {

// One 16x16 '2vuy' video track of samples lasting `durations` in a media of
// `mediaScale`, in a movie of `movieScale`; each sample of 8 numbered bytes.
inline moviefixture::TrackSpec Video(const std::vector<uint32_t>& durations, uint32_t mediaScale = 600,
                                     const moviefixture::Bytes& extensions = {}) {
    moviefixture::TrackSpec video;
    video.width = 16;
    video.height = 16;
    video.timeScale = mediaScale;
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', 16, 16, extensions, 24, "Component Video")};
    video.durations = durations;
    video.samples = moviefixture::NumberedSamples(durations.size(), 8, 1);
    return video;
}

// A timecode track of one sample counting from `firstFrame`, lasting
// `duration` media units at `scale` (frame duration `frameDuration`).
inline moviefixture::TrackSpec Timecode(uint32_t flags, uint32_t scale, uint32_t frameDuration, uint8_t frames,
                                        uint32_t firstFrame, uint32_t duration, uint32_t trackId = 2) {
    moviefixture::TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = trackId;
    timecode.enabled = false;
    timecode.timeScale = scale;
    timecode.descriptions = {moviefixture::StoredTimecodeDescription(flags, scale, frameDuration, frames)};
    timecode.durations = {duration};
    timecode.samples = {moviefixture::FrameCounter(firstFrame)};
    return timecode;
}

inline moviefixture::MovieRecipe Recipe(std::vector<moviefixture::TrackSpec> tracks, uint32_t movieScale = 600) {
    moviefixture::MovieRecipe recipe;
    recipe.timeScale = movieScale;
    recipe.tracks = std::move(tracks);
    return recipe;
}

class ModelMovie {
public:
    explicit ModelMovie(const moviefixture::Bytes& file) : path_(pathFor("movie.mov")) {
        moviefixture::WriteFile(path_, file);
        movie_ = tarntv::MyMovie::initWithURL(path_);
    }
    explicit ModelMovie(const moviefixture::MovieRecipe& recipe) : ModelMovie(moviefixture::BuildMovie(recipe).movie) {}

    tarntv::MyMovie* get() const { return movie_.get(); }
    tarntv::MyMovie* operator->() const { return movie_.get(); }
    const std::string& path() const { return path_; }
    // Another file in the movie's folder.
    std::string pathFor(const std::string& name) const { return (folder_.path() / name).string(); }

private:
    testsupport::OutsideFolder folder_;
    std::string path_;
    std::unique_ptr<tarntv::MyMovie> movie_;
};

}  // namespace modelmovie
