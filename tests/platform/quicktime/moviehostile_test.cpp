// Files that once broke or stalled the movie layer: each opens and answers
// within bounds, or is refused with a reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "hostilemovie.h"
#include "resourcebound.h"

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

namespace {

// The offsets where an atom of the file starts or ends, containers walked.
void AtomBoundaries(const Bytes& file, size_t begin, size_t end, std::vector<size_t>& out) {
    static const uint32_t kContainers[] = {'moov', 'trak', 'mdia', 'minf', 'dinf', 'stbl', 'edts', 'tref'};
    for (size_t at = begin; end - at >= 8;) {
        const size_t size = load_be32(&file[at]);
        if (size < 8 || size > end - at) break;
        out.push_back(at);
        if (std::find(std::begin(kContainers), std::end(kContainers), load_be32(&file[at + 4])) != std::end(kContainers)) {
            AtomBoundaries(file, at + 8, at + size, out);
        }
        at += size;
        out.push_back(at);
    }
}

// Opened, or refused with a reason, within the bounds of CPU and memory a
// hostile file is given; what opens answers its calls and is saved as a
// new file both ways (each save may refuse it), within them too.
void OpensOrSaysWhy(const Bytes& file, const std::string& what) {
    const ResourceBound bound;
    ScopedMovie movie;
    const OSErr err = OpenFromMemory(file, movie.out());
    if (err != noErr) {
        EXPECT_FALSE(GetMovieFileProblem().empty()) << what;
        bound.Check(what);
        return;
    }
    ScopedHandle data;
    for (int32_t i = 1; i <= GetMovieTrackCount(movie.get()); ++i) {
        const Media media = GetTrackMedia(GetMovieIndTrack(movie.get(), i));
        if (!media || GetMediaSampleCount(media) == 0) continue;
        GetMediaSample(media, data.get(), 1 << 20, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
    }
    TimeValue t = -1;
    GetMovieNextInterestingTime(movie.get(), nextTimeStep, 0, nullptr, GetMovieDuration(movie.get()), -fixed1, &t, nullptr);
    testsupport::OutsideFolder folder;
    for (const bool flatten : {true, false}) {
        const std::string saved = (folder.path() / (flatten ? "flat.mov" : "reference.mov")).string();
        const OSErr saveErr = SaveAs(movie.get(), saved, flatten);
        // A refusal has a reason of its own: a save that ran out of memory copied what it should have walked.
        EXPECT_NE(saveErr, memFullErr) << what << (flatten ? ", flattened" : ", as a reference");
        if (saveErr == noErr) {
            ScopedMovie reopened;
            EXPECT_EQ(OpenFromPath(saved, reopened.out()), noErr) << what << ", saved: " << GetMovieFileProblem();
        }
    }
    bound.Check(what);
}

MovieRecipe VideoOnly(size_t frames, size_t bytes = 8) {
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(frames, 100, bytes)};
    return recipe;
}

MovieRecipe VideoSoundAndTimecode() {
    TrackSpec video = SmallVideo(6, 100, 32);
    video.references = {{'tmcd', {3}}};
    MovieRecipe recipe;
    recipe.tracks = {video, SmallSound(600), SmallTimecode(600)};
    return recipe;
}

}  // namespace

TEST(MovieHostile, EveryFileOpensOrIsRefusedWithAReason) {
    for (const char* name : {"external-2e31-samples.mov", "box-32767x32767.mov", "sound-track-zero-samples.mov"}) {
        OpensOrSaysWhy(ReadHostileMovie(name), name);
    }
}

TEST(MovieHostile, AMovieCutAtEveryAtomBoundaryOpensOrIsRefused) {
    const Bytes whole = BuildMovie(VideoSoundAndTimecode()).movie;
    std::vector<size_t> cuts;
    AtomBoundaries(whole, 0, whole.size(), cuts);
    ASSERT_GT(cuts.size(), 40u);
    for (const size_t cut : cuts) {
        // At the boundary, and a byte either side of it.
        for (const size_t at : {cut - (cut > 0), cut, std::min(cut + 1, whole.size())}) {
            OpensOrSaysWhy(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at)), "cut at " + std::to_string(at));
        }
    }
}

TEST(MovieHostile, AMovieAtomLargerThanAnyMoviesTablesIsRefusedUnread) {
    // A 'moov' declaring 2 GB at the start of a sparse 50 GB file: it was read whole.
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "sparse.mov").string();
    {
        Bytes header(8);
        store_be32(&header[0], 0x7FFFFFF0);
        store_be32(&header[4], 'moov');
        WriteFile(path, header);
    }
    if (::truncate(path.c_str(), 50ll << 30) != 0) GTEST_SKIP() << "no sparse 50 GB file here";
    ScopedMovie movie;
    EXPECT_EQ(OpenFromPath(path, movie.out()), invalidMovie);
    EXPECT_NE(GetMovieFileProblem().find("larger than any movie's tables"), std::string::npos) << GetMovieFileProblem();
}

TEST(MovieHostile, AVideoSampleLargerThanItsPictureIsRefused) {
    struct Case { uint32_t bytes; bool opens; };
    constexpr Case cases[] = {{16 * 16 * 8 + (1 << 20), true}, {16 * 16 * 8 + (1 << 20) + 1, false}, {0x7FFFFFFF, false}};
    for (const auto& c : cases) {
        Bytes file = BuildMovie(VideoOnly(1)).movie;
        const size_t stsz = FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stsz'});
        ASSERT_NE(stsz, SIZE_MAX);
        ASSERT_EQ(load_be32(&file[stsz + 12]), 0u);  // sizes listed
        store_be32(&file[stsz + 20], c.bytes);
        // Room in the file for the sample, so that only its size decides.
        const size_t offset = load_be32(&file[FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stco'}) + 16]);
        if (c.bytes < (4u << 20)) file.resize(std::max(file.size(), offset + c.bytes), 0);
        ScopedMovie movie;
        const OSErr err = OpenFromMemory(file, movie.out());
        if (c.opens) {
            EXPECT_NE(err, invalidMovie) << c.bytes << ": " << GetMovieFileProblem();
        } else {
            EXPECT_EQ(err, invalidMovie) << c.bytes;
            EXPECT_NE(GetMovieFileProblem().find("larger than its picture can use"), std::string::npos) << GetMovieFileProblem();
        }
    }
}

TEST(MovieHostile, AFragmentedMovieIsRefusedNotOpenedEmpty) {
    Bytes file = BuildMovie(VideoOnly(2)).movie;
    const Bytes fragment = {0, 0, 0, 16, 'm', 'o', 'o', 'f', 0, 0, 0, 8, 'm', 'f', 'h', 'd'};
    file.insert(file.end(), fragment.begin(), fragment.end());
    ScopedMovie movie;
    EXPECT_EQ(OpenFromMemory(file, movie.out()), invalidMovie);
    EXPECT_NE(GetMovieFileProblem().find("fragmented"), std::string::npos) << GetMovieFileProblem();
    if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed (scripts/setup installs it)";
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "fragmented.mov").string();
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=32x16:rate=25:duration=0.4 -c:v rawvideo -pix_fmt uyvy422 "
                           "-tag:v 2vuy -movflags frag_keyframe+empty_moov " + path));
    ScopedMovie written;
    EXPECT_EQ(OpenFromPath(path, written.out()), invalidMovie);
    EXPECT_NE(GetMovieFileProblem().find("fragmented"), std::string::npos) << GetMovieFileProblem();
}
