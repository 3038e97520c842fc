// Damaged and unusual files: refused with an error, or read by the rules a
// save in place relies on.
#include <gtest/gtest.h>

#include <functional>

#include "movietestsupport.h"
#include "quicktime/time/timecode.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// Video of ten samples in chunks of three (runs at chunks 1 and 4) and a
// timecode track; the movie after its data.
MovieRecipe BaseMovie() {
    // Ten samples at three per chunk fill four chunks of 3, 3, 3 and 1 samples. So 'stsc' holds
    // two runs, and the damage cases below rewrite their fields. The timecode track is the second
    // 'trak' and has one sample lasting 1000.
    MovieRecipe recipe;
    TrackSpec video = SmallVideo(10, 100, 32);
    // With the default of one sample per chunk, 'stsc' would have a single run, and the field at
    // +28 that names the second run's first chunk would not exist.
    video.samplesPerChunk = 3;
    TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = 2;
    timecode.descriptions = {StoredTimecodeDescription(0, 600, 20, 30)};
    timecode.durations = {1000};
    timecode.samples = {FrameCounter(0)};
    recipe.tracks = {video, timecode};
    return recipe;
}

// Where a field of the first (video) or second track's atoms is.
size_t FirstTrack(const Bytes& file, uint32_t leaf) {
    // The offset returned is where the atom's size word starts, so callers add field offsets from
    // there: 8 header bytes, then 4 bytes of version and flags.
    return FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'stbl', leaf});
}

// The second track follows the first in the fixture's 'moov'.
size_t SecondTrack(const Bytes& file, std::initializer_list<uint32_t> path) {
    // FindAtom stops at the first 'trak', so the second one is reached by skipping the first one's
    // size.
    const size_t first = FindAtom(file, {'moov', 'trak'});
    const size_t second = first + load_be32(&file[first]);
    // The search runs from just past the second 'trak''s 8-byte header to its end, so the path is
    // matched only inside that track.
    return FindAtomIn(file, second + 8, second + load_be32(&file[second]), path);
}

// Sizes and fields in the file are big-endian 32-bit words, so damage is written the same way.
void Put32(Bytes& file, size_t at, uint32_t value) { store_be32(&file[at], value); }

TEST(MovieDamage, DamagedFilesAreRefusedWithAnError) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        OSErr err;
        // The check is a substring match against this text, not the full message.
        const char* problem;  // part of the text GetMovieFileProblem gives
    };
    // The offsets follow the atom layouts. In 'stts', +12 is the entry count and +16 the first
    // run's sample count. In 'stsc', +24 is the first run's description index and +28 the second
    // run's first chunk; 7 is past the four chunks. In 'mdhd' and 'mvhd', +20 is the time scale.
    // In 'elst', +16, +20 and +24 are the first edit's duration, media time and rate. In 'stsd',
    // +16 is the first description's size and +16+14 its data reference index.
    const Case cases[] = {
        {"empty file", [](Bytes& f) { f.clear(); }, invalidMovie, "no complete movie"},
        {"movie cut short", [](Bytes& f) { f.resize(f.size() - 40); }, invalidMovie, "no complete movie"},
        {"atom larger than its parent",
         [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'trak', 'tkhd'}), 100000); }, invalidMovie, "does not fit"},
        {"atom smaller than its header", [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'mvhd'}), 4); }, invalidMovie,
         "does not fit"},
        {"'stts' and 'stsz' disagree", [](Bytes& f) { Put32(f, FirstTrack(f, 'stts') + 16, 9); }, invalidMovie,
         "'stts' times 9 samples"},
        {"'stsc' names chunks beyond the offsets", [](Bytes& f) { Put32(f, FirstTrack(f, 'stsc') + 28, 7); },
         invalidMovie, "beyond"},
        {"'stsc' names no description", [](Bytes& f) { Put32(f, FirstTrack(f, 'stsc') + 24, 0); }, invalidMovie,
         "sample description 0"},
        {"samples past the end of the file", [](Bytes& f) { Put32(f, FirstTrack(f, 'stco') + 16, 0x7FFFFF00); },
         invalidMovie, "past the end of the file"},
        {"absurd sample count", [](Bytes& f) { Put32(f, FirstTrack(f, 'stsz') + 16, 0x7FFFFFFF); }, invalidMovie,
         "claims 2147483647 entries"},
        {"absurd run count", [](Bytes& f) { Put32(f, FirstTrack(f, 'stts') + 12, 0x40000000); }, invalidMovie,
         "claims"},
        {"zero movie time scale", [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'mvhd'}) + 20, 0); }, invalidMovie,
         "'mvhd' has time scale 0"},
        {"zero media time scale", [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'trak', 'mdia', 'mdhd'}) + 20, 0); },
         invalidMovie, "'mdhd' has time scale 0"},
        {"zero timecode time scale",
         [](Bytes& f) { Put32(f, SecondTrack(f, {'mdia', 'minf', 'stbl', 'stsd'}) + 16 + 24, 0); },
         invalidMovie, "timecode definition with time scale 0"},
        {"zero timecode frame duration",
         [](Bytes& f) { Put32(f, SecondTrack(f, {'mdia', 'minf', 'stbl', 'stsd'}) + 16 + 28, 0); },
         invalidMovie, "frame duration 0"},
        {"negative edit rate",
         [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'trak', 'edts', 'elst'}) + 24, 0xFFFF0000); }, invalidMovie,
         "backwards"},
        {"movie longer than a 32-bit time",
         [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'trak', 'edts', 'elst'}) + 16, 0x90000000); }, invalidMovie,
         "32-bit time"},
        {"description names no data reference",
         [](Bytes& f) { store_be16(&f[FirstTrack(f, 'stsd') + 16 + 14], 3); }, badDataRefIndex, "data reference 3"},
        {"edit past a 32-bit media time",
         [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'trak', 'edts', 'elst'}) + 20, 0x7FFFFF00); }, invalidMovie,
         "past a 32-bit media time"},
        {"description whose size word is not its size", [](Bytes& f) { Put32(f, FirstTrack(f, 'stsd') + 16, 0); },
         invalidMovie, "plain 32-bit size"},
        {"a track without media", [](Bytes& f) { Put32(f, FindAtom(f, {'moov', 'trak', 'mdia'}) + 4, 'free'); },
         invalidMovie, "without its header or media"},
    };
    // Each case starts from a freshly built file, so no damage carries over into the next case.
    for (const Case& c : cases) {
        MovieRecipe recipe = BaseMovie();
        // A single edit of 1000 at media time 0 gives the video track an 'elst', which the
        // edit-damage cases need.
        recipe.tracks[0].edits = std::vector<Edit>{{1000, 0}};
        Bytes file = BuildMovie(recipe).movie;
        c.damage(file);
        ScopedMovie movie;
        // A refused open must also leave the output movie null, not a half-built one.
        EXPECT_EQ(OpenFromMemory(file, movie.out()), c.err) << c.name;
        EXPECT_EQ(movie.get(), nullptr) << c.name;
        EXPECT_NE(GetMovieFileProblem().find(c.problem), std::string::npos) << c.name << ": " << GetMovieFileProblem();
    }
}

TEST(MovieDamage, ShortVideoDescriptionIsRefused) {
    MovieRecipe recipe = BaseMovie();
    // The body is 6 reserved bytes, a 16-bit data reference index of 1 and 60 zero bytes. That is
    // 68 bytes, or 76 with the 8-byte header, which is under the 86 an image description needs.
    recipe.tracks[0].descriptions = {Atom('2vuy', Fields().zeros(6).u16(1).zeros(60).take())};
    ScopedMovie movie;
    EXPECT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), invalidMovie);
    EXPECT_NE(GetMovieFileProblem().find("shorter than its 86-byte header"), std::string::npos);
}

TEST(MovieDamage, TheFirstCompleteMovieIsTheMovie) {
    MovieRecipe recipe = BaseMovie();
    // This copy keeps the selection duration at 0, so a duration of 0 after opening means this
    // movie was read.
    const Bytes first = BuildMovie(recipe).movie;
    // A second, later 'moov' as a save in place cut short leaves it: the same samples, a longer selection.
    recipe.selectionDuration = 500;
    const Bytes second = BuildMovie(recipe).movie;
    const size_t moov = FindAtom(second, {'moov'});
    // In the base recipe the movie follows its data, so this slice is just the second build's
    // 'moov' and can be appended as a later movie atom.
    const Bytes later(second.begin() + static_cast<long>(moov), second.end());
    Bytes freed = first;
    // Offset +4 is the atom type, so the first movie becomes a 'free' atom of the same size, and
    // its data stays where its offsets point.
    Put32(freed, FindAtom(first, {'moov'}) + 4, 'free');
    struct Case {
        const char* name;
        Bytes file;
        TimeValue selection;
    };
    const Case cases[] = {
        {"two movies: the first counts, as other programs read it", Join({first, later}), 0},
        {"the first freed: the later counts", Join({freed, later}), 500},
        {"a later movie cut short counts as absent", Join({first, Bytes(later.begin(), later.end() - 10)}), 0},
        {"a last atom cut short is ignored", Join({first, Fields().u32(5000).u32('free').zeros(100).take()}), 0},
        {"a tail too short for a header", Join({first, Bytes{0, 0, 0}}), 0},
    };
    for (const Case& c : cases) {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromMemory(c.file, movie.out()), noErr) << c.name << ": " << GetMovieFileProblem();
        // Starting at -1 makes a call that writes nothing fail the duration check.
        TimeValue selection = -1, duration = -1;
        GetMovieSelection(movie.get(), &selection, &duration);
        EXPECT_EQ(duration, c.selection) << c.name;
        ScopedHandle data;
        // Media time 900 is the tenth video sample (ten samples of 100). This checks that the
        // chosen movie's chunk offsets still reach the data in the joined file.
        EXPECT_EQ(GetMediaSample(MediaOfType(movie.get(), VideoMediaType), data.get(), 0, nullptr, 900, nullptr, nullptr,
                                 nullptr, nullptr, 1, nullptr, nullptr),
                  noErr)
            << c.name;
    }
}

TEST(MovieDamage, SizesOfEveryFormAndAtomsPassedOver) {
    MovieRecipe recipe = BaseMovie();
    // These cover a bare 8-byte 'wide', padding atoms, and a 'uuid' with a 64-bit size whose
    // 16-byte id is followed by 5 bytes. All must be passed over to find the movie.
    recipe.beforeMovie = Join({Atom('wide', {}), Atom('free', Bytes(20)), Atom('skip', Bytes(3)), Atom('pnot', Bytes(12)),
                             Atom64('uuid', Bytes(16 + 5, 0xAB))});
    for (bool moovFirst : {false, true}) {
        recipe.moovFirst = moovFirst;
        ScopedMovie movie;
        ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
        // Ten video samples of 100 give a duration of 1000 whichever order the movie and data
        // take.
        EXPECT_EQ(GetMovieDuration(movie.get()), 1000);
    }
    // An 'mdat' of size 0 runs to the end of the file, after the movie.
    recipe.moovFirst = true;
    recipe.beforeMovie.clear();  // the fixture's atom finder reads 32-bit sizes only
    Bytes file = BuildMovie(recipe).movie;
    const size_t mdat = FindAtom(file, {'mdat'});
    ASSERT_NE(mdat, SIZE_MAX);
    // With the movie first, 'mdat' is the last atom, so a size of 0 must be read as running to the
    // end of the file.
    Put32(file, mdat, 0);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(file, movie.out()), noErr) << GetMovieFileProblem();
    // A 64-bit chunk-offset table reads the same.
    recipe.chunkOffsets64 = true;
    ScopedMovie wide;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, wide.out()), noErr) << GetMovieFileProblem();
    ScopedHandle data;
    // Time 950 falls inside the last sample (900 to 1000), so the read uses the last chunk's
    // offset from the 64-bit table.
    ASSERT_EQ(GetMediaSample(MediaOfType(wide.get(), VideoMediaType), data.get(), 0, nullptr, 950, nullptr, nullptr, nullptr,
                             nullptr, 1, nullptr, nullptr),
              noErr);
    // The sample is 32 bytes, the size given to SmallVideo, so it is compared byte for byte with
    // the recipe's tenth sample.
    EXPECT_EQ(Bytes(*data.get(), *data.get() + 32), recipe.tracks[0].samples[9]);
}

}  // namespace
