// Three hours of video at 29.97 for the movie benchmarks, and a movie file
// opened as a tool opens one.
#pragma once

#include <cstdint>
#include <string>

#include "quicktime/model/movies.h"
#include "support/moviefixture.h"

namespace threehours {

constexpr uint32_t kFrames = 3 * 3600 * 30000 / 1001;

// Three hours of video frames of the codec and size, without their samples.
inline moviefixture::TrackSpec ThreeHourVideo(uint32_t codec, uint16_t width, uint16_t height) {
    moviefixture::TrackSpec video;
    video.width = width;
    video.height = height;
    video.timeScale = 30000;
    video.descriptions = {moviefixture::StoredVideoDescription(codec, width, height)};
    video.durations.assign(kFrames, 1001);
    return video;
}

// The movie in the file; null when it does not open.
inline Movie OpenFromFile(const std::string& path) {
    int16_t refNum = 0;
    Movie movie = nullptr;
    ::OpenMovieFile(path, &refNum, fsRdPerm);
    NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr);
    CloseMovieFile(refNum);
    return movie;
}

}  // namespace threehours
