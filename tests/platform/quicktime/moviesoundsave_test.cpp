// Sound finer than the movie's time scale through every save: a flatten, a
// reference save and a save in place keep every sound sample, which the
// movie's own reader and, where it is installed, ffprobe count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movietestsupport.h"
#include "quicktime/movies/movieedit.h"
#include "quicktime/movies/moviestorage.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// 1.001 s: 30 frames at 29.97 in the video's own scale, and the sound's
// samples for that time at `rate`, in a movie of `movieScale`.
MovieRecipe VideoWithSound(uint32_t movieScale, uint32_t rate) {
    TrackSpec video = SmallVideo(30, 1001);
    video.timeScale = 30000;
    TrackSpec sound;
    sound.mediaType = 'soun';
    sound.trackId = 2;
    sound.timeScale = rate;
    sound.descriptions = {StoredSoundDescription('twos', 1, 16, rate << 16)};
    const size_t count = size_t{rate} * 1001 / 1000;
    sound.durations.assign(count, 1);
    sound.samples = NumberedSamples(count, 2, 2);
    sound.fixedSampleSize = 2;
    sound.samplesPerChunk = rate / 2;
    MovieRecipe recipe;
    recipe.timeScale = movieScale;
    recipe.tracks = {video, sound};
    return recipe;
}

// The sound ffmpeg decodes from each file, following data references, in
// samples (mono, 16 bits): one run for all, since each run costs a start.
std::vector<size_t> SamplesFfmpegDecodes(const std::vector<std::string>& movies, const std::string& folder) {
    std::string command = "ffmpeg -v error -y";
    for (const std::string& movie : movies) command += " -enable_drefs 1 -i '" + movie + "'";
    for (size_t i = 0; i < movies.size(); ++i) {
        command += " -map " + std::to_string(i) + ":a -f s16le '" + folder + "/decoded" + std::to_string(i) + "'";
    }
    EXPECT_TRUE(RunQuietly(command)) << command;
    std::vector<size_t> samples;
    for (size_t i = 0; i < movies.size(); ++i) samples.push_back(ReadAll(folder + "/decoded" + std::to_string(i)).size() / 2);
    return samples;
}

}  // namespace

TEST(MovieSoundSave, EverySaveKeepsEverySoundSample) {
    testsupport::OutsideFolder folder;
    std::vector<std::string> saves;
    std::vector<size_t> counts;
    for (const uint32_t movieScale : {600u, 1000u}) {
        for (const uint32_t rate : {48000u, 44100u}) {
            const std::string what = std::to_string(rate) + "-in-" + std::to_string(movieScale);
            const size_t count = size_t{rate} * 1001 / 1000;
            const std::string original = (folder.path() / (what + "-in-place.mov")).string();
            const std::string flat = (folder.path() / (what + "-flat.mov")).string();
            const std::string reference = (folder.path() / (what + "-reference.mov")).string();
            WriteFile(original, BuildMovie(VideoWithSound(movieScale, rate)).movie);
            {
                ScopedMovie movie;
                ASSERT_EQ(OpenFromPath(original, movie.out()), noErr) << what << ": " << GetMovieFileProblem();
                ASSERT_EQ(SaveAs(movie.get(), flat, true), noErr) << what;
                ASSERT_EQ(SaveAs(movie.get(), reference, false), noErr) << what;
                SetMovieSelection(movie.get(), 0, 100);
                ASSERT_EQ(SaveInPlace(movie.get()), noErr) << what;
            }
            for (const std::string& saved : {flat, reference, original}) {
                ScopedMovie reopened;
                ASSERT_EQ(OpenFromPath(saved, reopened.out()), noErr) << saved;
                const Media sound = GetTrackMedia(TrackOfType(reopened.get(), SoundMediaType));
                EXPECT_EQ(GetMediaSampleCount(sound), int32_t(count)) << saved;
                saves.push_back(saved);
                counts.push_back(count);
            }
        }
    }
    if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
    const std::vector<size_t> decoded = SamplesFfmpegDecodes(saves, folder.path().string());
    for (size_t i = 0; i < saves.size(); ++i) EXPECT_EQ(decoded[i], counts[i]) << saves[i];
}
