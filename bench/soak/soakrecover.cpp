#include "soakrecover.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "quicktime/capture/capturejournal.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviestorage.h"
#include "support/moviesaveinplace.h"

namespace soak {

namespace {

// The input starts counting when the card does; a capture begins within this many frames of it.
constexpr uint32_t kFirstFrameSearch = 1800;

bool Same(const Handle data, int32_t size, const std::vector<uint8_t>& sent) {
    return size_t(size) == sent.size() && std::memcmp(*data, sent.data(), sent.size()) == 0;
}

struct Checked {
    uint64_t count = 0;
    uint64_t equal = 0;    // frames equal to the input's at their time in the movie
    uint64_t dropped = 0;  // the input's frames the movie's time passes over
};

// Checks the movie's video frames against the input's: the first is found
// among the input's first frames, and each after it is the input's frame at
// its time from the first (a frame dropped leaves its time in the movie).
Checked CheckFrames(Movie movie, SignalFrames& frames) {
    const Media media = GetTrackMedia(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType));
    Checked checked;
    checked.count = uint64_t(std::max<int32_t>(GetMediaSampleCount(media), 0));
    const Handle data = NewHandle(0);
    std::optional<uint32_t> first;
    for (uint64_t i = 0; i < checked.count; ++i) {
        int32_t size = 0;
        TimeValue time = 0, duration = 0;
        SampleNumToMediaTime(media, int32_t(i + 1), &time, &duration);
        if (duration > kFrameDuration) checked.dropped += uint64_t(duration / kFrameDuration - 1);
        if (GetMediaSample(media, data, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) != noErr) {
            continue;
        }
        if (!first) {
            for (uint32_t n = 0; n <= kFirstFrameSearch && !first; ++n) {
                if (Same(data, size, frames.Draw(n))) first = n;
            }
            checked.equal += first.has_value();
        } else if (time % kFrameDuration == 0 && Same(data, size, frames.Draw(*first + uint32_t(time / kFrameDuration)))) {
            ++checked.equal;
        }
    }
    DisposeHandle(data);
    return checked;
}

}  // namespace

bool RecoverKilledCapture(const std::string& path, SignalFrames& frames) {
    std::printf("recover: %s (journal %s)\n", path.c_str(),
                std::filesystem::exists(quicktime::CaptureJournalPath(path)) ? "present" : "absent");
    Movie movie = nullptr;
    int16_t refNum = 0;
    if (OpenMovieFile(path, &refNum, fsRdPerm) != noErr ||
        NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr) != noErr) {
        CloseMovieFile(refNum);
        std::printf("  FAILURE: the file does not open: %s\n", GetMovieFileProblem().c_str());
        return false;
    }
    CloseMovieFile(refNum);
    std::printf("  opened: %s\n", GetMovieFileNotice().empty() ? "(a movie as stored)" : GetMovieFileNotice().c_str());
    const Checked checked = CheckFrames(movie, frames);
    std::printf("  frames: %llu, checked equal to the input's at their time %llu, dropped (passed over by the "
                "movie's time) %llu\n",
                (unsigned long long)checked.count, (unsigned long long)checked.equal,
                (unsigned long long)checked.dropped);
    const OSErr err = testsupport::SaveInPlace(movie);
    DisposeMovie(movie);
    std::printf("  saved in place: %s; journal %s\n", err == noErr ? "yes" : ("error " + std::to_string(err)).c_str(),
                std::filesystem::exists(quicktime::CaptureJournalPath(path)) ? "still there" : "removed");
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        std::fflush(stdout);
        const std::string probe = "ffprobe -v error -count_packets -show_entries stream=codec_tag_string,nb_read_packets "
                                  "-of compact=p=0 " + path;
        std::printf("  ffprobe -v error (its error output follows, if any):\n");
        std::fflush(stdout);
        std::system(probe.c_str());
    }
    return err == noErr && checked.equal == checked.count && checked.count > 0;
}

}  // namespace soak
