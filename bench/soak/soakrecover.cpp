#include "soakrecover.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "quicktime/capture/capturejournal.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviestorage.h"
#include "support/moviesaveinplace.h"

namespace soak {

namespace {

// The input starts counting when the card does; a capture begins within this many frames of it.
constexpr uint32_t kFirstFrameSearch = 1800;
// Frames the capture may have dropped in a row.
constexpr uint32_t kLongestDrop = 60;

bool Same(const Handle data, int32_t size, const std::vector<uint8_t>& sent) {
    return size_t(size) == sent.size() && std::memcmp(*data, sent.data(), sent.size()) == 0;
}

// Checks the movie's video frames against the input's, in order; answers how many are equal.
uint64_t CheckFrames(Movie movie, SignalFrames& frames, uint64_t* count) {
    const Media media = GetTrackMedia(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType));
    *count = uint64_t(std::max<int32_t>(GetMediaSampleCount(media), 0));
    const Handle data = NewHandle(0);
    uint64_t equal = 0;
    uint32_t next = 0;
    for (uint64_t i = 0; i < *count; ++i) {
        int32_t size = 0;
        TimeValue time = 0;
        SampleNumToMediaTime(media, int32_t(i + 1), &time, nullptr);
        if (GetMediaSample(media, data, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) != noErr) {
            continue;
        }
        const uint32_t last = i == 0 ? kFirstFrameSearch : next + kLongestDrop;
        for (uint32_t n = next; n <= last; ++n) {
            if (Same(data, size, frames.Draw(n))) {
                ++equal;
                next = n + 1;
                break;
            }
        }
    }
    DisposeHandle(data);
    return equal;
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
    uint64_t count = 0;
    const uint64_t equal = CheckFrames(movie, frames, &count);
    std::printf("  frames: %llu, checked equal to the input's in order %llu\n", (unsigned long long)count,
                (unsigned long long)equal);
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
    return err == noErr && equal == count && count > 0;
}

}  // namespace soak
