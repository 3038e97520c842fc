// New movies, tracks, media and samples: what they show through the reading
// calls, what they refuse, and that nothing reaches a file before a save.
#include <gtest/gtest.h>

#include <functional>

#include "movietestsupport.h"
#include "quicktime/movies/moviestorage.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// A '2vuy' description of the given size, as GetMediaSampleDescription hands one out.
void VideoDescription(ScopedHandle& desc, int16_t width, int16_t height) {
    // The handle is sized to exactly one ImageDescription, so idSize below matches the handle's
    // size.
    SetHandleSize(desc.get(), sizeof(ImageDescription));
    ImageDescription& id = **desc.as<ImageDescription>();
    // Zeroes every field first so none keeps bytes from an earlier use of the handle.
    id = ImageDescription{};
    id.idSize = sizeof(ImageDescription);
    id.cType = '2vuy';
    id.width = width;
    id.height = height;
    // 72 in 16.16 fixed point for both resolutions.
    id.hRes = id.vRes = 72 << 16;
    id.frameCount = 1;
    id.depth = 24;
    // -1 means no color table.
    id.clutID = -1;
}

void Fill(ScopedHandle& data, size_t size, uint8_t seed) {
    SetHandleSize(data.get(), static_cast<Size>(size));
    // Byte i is seed + i, wrapping past 255, so a sample's first byte tells where in the data it
    // starts.
    for (size_t i = 0; i < size; ++i) (*data.get())[i] = static_cast<char>(seed + i);
}

Bytes SampleAt(Media media, TimeValue t, int16_t* flags = nullptr, TimeValue* start = nullptr) {
    ScopedHandle data;
    // Asks for one sample at media time t with no size limit; the handle is resized to the
    // sample's bytes.
    EXPECT_EQ(GetMediaSample(media, data.get(), 0, nullptr, t, start, nullptr, nullptr, nullptr, 1, nullptr, flags), noErr);
    return Bytes(*data.get(), *data.get() + GetHandleSize(data.get()));
}

TEST(MovieCreate, SamplesAddedToANewMovieReadBackWithTheirTimesSizesAndFlags) {
    ScopedMovie movie(NewMovie(0));
    ASSERT_NE(movie.get(), nullptr);
    EXPECT_FALSE(HasMovieChanged(movie.get()));
    const Track track = NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
    ASSERT_NE(track, nullptr);
    // A track with no media yet answers null and sets invalidMedia.
    EXPECT_EQ(GetTrackMedia(track), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    // Media scale 2997 differs from the movie's, so movie times below are converted and rounded.
    const Media media = NewTrackMedia(track, VideoMediaType, 2997, nullptr, 0);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(GetTrackMedia(track), media);
    ASSERT_EQ(BeginMediaEdits(media), noErr);

    ScopedHandle desc, wide, data;
    VideoDescription(desc, 16, 8);
    VideoDescription(wide, 32, 8);
    // Fixed sizes first, then a different size (every sample gets its size), then a
    // run without a description (the last one's), then a not-sync sample.
    struct Add {
        uint32_t size;
        int32_t count;
        TimeValue duration;
        ScopedHandle* description;
        int16_t flags;
        TimeValue start;
    };
    const Add adds[] = {
        {512, 2, 100, &desc, 0, 0},
        {300, 1, 100, &desc, 0, 200},
        {300, 3, 50, nullptr, 0, 300},
        {1024, 1, 100, &wide, mediaSampleNotSync, 450},
    };
    uint8_t seed = 1;
    for (const Add& add : adds) {
        // The 7 leading bytes are skipped by offset 7, so the first sample byte is seed + 7: 8, 9,
        // 10 and 11 for the four adds.
        Fill(data, add.size + 7, seed++);
        TimeValue start = -1;
        ASSERT_EQ(AddMediaSample(media, data.get(), 7, add.size, add.duration,
                                 add.description ? add.description->as<SampleDescription>() : nullptr, add.count,
                                 add.flags, &start),
                  noErr);
        // Each add starts where the last ended: two 100s from 0, then 200, three 50s from 300,
        // then 450.
        EXPECT_EQ(start, add.start);
    }
    ASSERT_EQ(EndMediaEdits(media), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);

    // 2 + 1 + 3 + 1 samples; the 300-byte run of 3 is split into three samples of 100.
    EXPECT_EQ(GetMediaSampleCount(media), 7);
    EXPECT_EQ(GetMediaDuration(media), 550);
    // The first description is used twice and the run with none reuses it, so only the wide one is
    // new.
    EXPECT_EQ(GetMediaSampleDescriptionCount(media), 2);
    // 550 media units at 2997 in a 600 movie is 330000 / 2997, rounded to nearest: 110.
    EXPECT_EQ(GetMovieDuration(movie.get()), (550 * 600 + 2997 / 2) / 2997);
    EXPECT_TRUE(HasMovieChanged(movie.get()));
    struct Sample {
        TimeValue time;
        size_t size;
        uint8_t first;
        int16_t flags;
    };
    const Sample samples[] = {
        {0, 256, 8, 0}, {150, 256, 8, 0}, {250, 300, 9, 0}, {300, 100, 10, 0},
        {399, 100, 110, 0}, {449, 100, 210, 0}, {500, 1024, 11, mediaSampleNotSync},
    };
    for (const Sample& s : samples) {
        int16_t flags = -1;
        const Bytes bytes = SampleAt(media, s.time, &flags);
        ASSERT_EQ(bytes.size(), s.size) << "at " << s.time;
        EXPECT_EQ(bytes[0], s.first) << "at " << s.time;
        EXPECT_EQ(flags, s.flags) << "at " << s.time;
    }
    ScopedHandle got;
    // Description indexes start at 1, so 2 is the wide one.
    GetMediaSampleDescription(media, 2, got.as<SampleDescription>());
    EXPECT_EQ((*got.as<ImageDescription>())->width, 32);
    // A media made without a data reference has its samples refer to data reference 1.
    EXPECT_EQ((*got.as<ImageDescription>())->dataRefIndex, 1);
}

TEST(MovieCreate, RefusedCallsChangeNothing) {
    ScopedMovie movie(NewMovie(0)), other(NewMovie(0));
    const Track track = NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
    const Track elsewhere = NewMovieTrack(other.get(), 0, 0, 0);
    ScopedHandle ref(4);
    // A media with an external data reference is refused, as is a zero time scale.
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, 600, ref.get(), 'alis'), nullptr);
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, 0, nullptr, 0), nullptr);
    const Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ASSERT_NE(media, nullptr);
    // A track takes only one media; the second call fails with paramErr.
    EXPECT_EQ(NewTrackMedia(track, VideoMediaType, 600, nullptr, 0), nullptr);
    EXPECT_EQ(GetMoviesError(), paramErr);

    ScopedHandle desc, shortDesc(10), data;
    VideoDescription(desc, 16, 8);
    // Only the first 10 bytes of a valid description, too short to hold its header.
    std::memcpy(*shortDesc.get(), *desc.get(), 10);
    Fill(data, 64, 0);
    struct Case {
        const char* name;
        int32_t offset;
        uint32_t size;
        TimeValue duration;
        ScopedHandle* description;
        int32_t count;
    };
    const Case cases[] = {
        {"past the data", 8, 64, 10, &desc, 1},
        {"negative offset", -1, 8, 10, &desc, 1},
        {"size not a whole number of samples", 0, 9, 10, &desc, 2},
        {"no samples", 0, 8, 10, &desc, 0},
        {"no duration", 0, 8, 0, &desc, 1},
        {"no description and no sample before", 0, 8, 10, nullptr, 1},
        {"a description shorter than its header", 0, 8, 10, &shortDesc, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddMediaSample(media, data.get(), c.offset, c.size, c.duration,
                                 c.description ? c.description->as<SampleDescription>() : nullptr, c.count, 0, nullptr),
                  paramErr)
            << c.name;
        // Every refused add leaves the media with no samples and no descriptions.
        EXPECT_EQ(GetMediaSampleCount(media), 0) << c.name;
        EXPECT_EQ(GetMediaSampleDescriptionCount(media), 0) << c.name;
    }
    // A media time past 31 bits is refused whole.
    ASSERT_EQ(AddMediaSample(media, data.get(), 0, 8, INT32_MAX / 2, desc.as<SampleDescription>(), 1, 0, nullptr), noErr);
    // Two more samples of INT32_MAX / 2 would take the total past INT32_MAX, so neither is added.
    EXPECT_EQ(AddMediaSample(media, data.get(), 0, 16, INT32_MAX / 2, desc.as<SampleDescription>(), 2, 0, nullptr), paramErr);
    EXPECT_EQ(GetMediaSampleCount(media), 1);

    // Media time 1 for INT32_MAX / 2 runs one unit past the media's end.
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 1, INT32_MAX / 2, fixed1), invalidTime);
    // A rate of zero is refused, and so is any track time below -1.
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 100, 0), paramErr);
    // -1 is the one negative time taken: it appends at the track's end, as below.
    EXPECT_EQ(InsertMediaIntoTrack(track, -2, 0, 100, fixed1), paramErr);
    // 600 media units in a 600 movie: the second whole-media edit would pass a 32-bit movie time.
    ASSERT_EQ(InsertMediaIntoTrack(track, -1, 0, INT32_MAX / 2, fixed1), noErr);
    // At half rate the same media spans twice as long, and added to the first edit it passes
    // INT32_MAX.
    EXPECT_EQ(InsertMediaIntoTrack(track, -1, 0, INT32_MAX / 2, fixed1 / 2), paramErr);
    EXPECT_EQ(GetMovieDuration(movie.get()), INT32_MAX / 2);

    int32_t index = -1;
    EXPECT_EQ(AddTrackReference(track, elsewhere, TimeCodeMediaType, &index), paramErr);
    // A track cannot refer to a track of another movie or to itself; both calls leave index at 0.
    EXPECT_EQ(AddTrackReference(track, track, TimeCodeMediaType, &index), paramErr);
    EXPECT_EQ(index, 0);
    // The other track has no media, so GetTrackMedia gives null and the add answers invalidMedia.
    EXPECT_EQ(AddMediaSample(GetTrackMedia(elsewhere), data.get(), 0, 8, 1, desc.as<SampleDescription>(), 1, 0, nullptr),
              invalidMedia);
}

TEST(MovieCreate, InsertingMediaMovesLaterEditsAndAppendsAtTheEnd) {
    ScopedMovie movie(NewMovie(0));
    const Track track = NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
    const Media media = NewTrackMedia(track, VideoMediaType, 1200, nullptr, 0);
    ScopedHandle desc, data;
    VideoDescription(desc, 16, 8);
    Fill(data, 40, 0);
    // Five samples of 200 give media 0 to 1000 at scale 1200, half a movie unit per media unit at
    // 600.
    ASSERT_EQ(AddMediaSample(media, data.get(), 0, 40, 200, desc.as<SampleDescription>(), 5, 0, nullptr), noErr);
    // Media 0..400 at 0, media 600..1000 at its end, then media 400..600 put in at 100 at half speed.
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 400, fixed1), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, -1, 600, 400, fixed1), noErr);
    // Splits the first edit at 100: movie 0 to 100 is media 0 to 200, 100 to 300 is media 400 to
    // 600, 300 to 400 the rest of the first edit, and 400 to 600 the appended one.
    ASSERT_EQ(InsertMediaIntoTrack(track, 100, 400, 200, fixed1 / 2), noErr);
    struct Case {
        TimeValue movie, media;
    };
    // Inside the half-speed edit one movie unit is one media unit, so 299 maps to 400 + 199; at
    // 600 the track has ended and answers -1.
    const Case cases[] = {{0, 0}, {99, 198}, {100, 400}, {299, 599}, {300, 200}, {399, 398}, {400, 600}, {599, 998}, {600, -1}};
    for (const Case& c : cases) EXPECT_EQ(TrackTimeToMediaTime(c.movie, track), c.media) << "movie time " << c.movie;
}

// A track disposed of leaves its movie whole: the movie's atom names it no
// more, nor does the reference to it, and its identifiers answer nothing.
TEST(MovieCreate, ADisposedTrackLeavesNothingOfItsOwnBehind) {
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "movie.mov").string();
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(6, 100)};
    WriteFile(path, BuildMovie(recipe).movie);
    ScopedMovie movie;
    // GetMovieFileProblem is streamed only when the open fails.
    ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
    const TimeValue duration = GetMovieDuration(movie.get());
    ASSERT_EQ(AddHiddenTimecodeTrack(movie.get(), 100), noErr);
    const Track timecode = TrackOfType(movie.get(), TimeCodeMediaType);
    const Media media = GetTrackMedia(timecode);
    // Clears the flag so the check below sees only the disposal's change.
    ClearMovieChanged(movie.get());

    DisposeMovieTrack(timecode);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_TRUE(HasMovieChanged(movie.get()));
    EXPECT_EQ(GetMovieTrackCount(movie.get()), 1);
    // The timecode track does not lengthen the movie, so removing it leaves the duration as it
    // was.
    EXPECT_EQ(GetMovieDuration(movie.get()), duration);
    // The disposed track's handle and its media's handle both fail, each with its own error.
    EXPECT_EQ(GetTrackMedia(timecode), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(GetMediaSampleCount(media), 0);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    ScopedHandle atom;
    ASSERT_EQ(PutMovieIntoHandle(movie.get(), atom.get()), noErr);
    const std::string bytes(*atom.get(), size_t(GetHandleSize(atom.get())));
    // Searches the saved atom's raw bytes for the track-reference and timecode type codes.
    EXPECT_EQ(bytes.find("tref"), std::string::npos);
    EXPECT_EQ(bytes.find("tmcd"), std::string::npos);
    // Disposing of the same track twice fails and removes nothing more.
    DisposeMovieTrack(timecode);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(GetMovieTrackCount(movie.get()), 1);
}

TEST(MovieCreate, TheHiddenTimecodeTrackIsHeldInMemoryUntilASave) {
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "movie.mov").string();
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(6, 100)};
    const Bytes original = BuildMovie(recipe).movie;
    WriteFile(path, original);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
    ASSERT_EQ(AddHiddenTimecodeTrack(movie.get(), 100), noErr);
    EXPECT_TRUE(HasMovieChanged(movie.get()));
    // The file on disk is byte for byte what was written before the track was added.
    EXPECT_EQ(ReadAll(path), original);

    ASSERT_EQ(GetMovieTrackCount(movie.get()), 2);
    const Track timecode = TrackOfType(movie.get(), TimeCodeMediaType);
    EXPECT_FALSE(GetTrackEnabled(timecode));
    const MediaHandler handler = GetMediaHandler(GetTrackMedia(timecode));
    int32_t flags = -1;
    ASSERT_EQ(TCGetTimeCodeFlags(handler, &flags), noErr);
    EXPECT_EQ(flags & tcdfShowTimeCode, 0);
    ScopedHandle desc;
    GetMediaSampleDescription(GetTrackMedia(timecode), 1, desc.as<SampleDescription>());
    // The timecode sample description is 38 bytes long.
    EXPECT_EQ(GetHandleSize(desc.get()), 38);
    TimeCodeDef def;
    TimeCodeRecord record;
    int32_t frame = -1;
    // Movie time 350 with 100-long frames falls in frame 3.
    ASSERT_EQ(TCGetTimeCodeAtTime(handler, TrackTimeToMediaTime(350, timecode), &frame, &def, &record), noErr);
    EXPECT_EQ(frame, 3);
    EXPECT_EQ(def.flags, tc24HourMax);
    EXPECT_EQ(def.numFrames, 6);
    // The interesting times still come from the enabled video only.
    TimeValue next = 0;
    // Stepping from 0 at rate one; a disabled track adds no step of its own, so the next time is
    // the video's 100.
    GetMovieNextInterestingTime(movie.get(), nextTimeStep, 0, nullptr, 0, fixed1, &next, nullptr);
    EXPECT_EQ(next, 100);
    // Enabling back and forth is a change only when it changes something.
    ClearMovieChanged(movie.get());
    // The track is already disabled, so this is no change.
    SetTrackEnabled(timecode, false);
    EXPECT_FALSE(HasMovieChanged(movie.get()));
    SetTrackEnabled(timecode, true);
    EXPECT_TRUE(HasMovieChanged(movie.get()));
}

TEST(MovieCreate, ChangedByEachKindOfAdditionNotByTheBox) {
    ScopedHandle desc, data;
    VideoDescription(desc, 16, 8);
    Fill(data, 8, 0);
    ScopedMovie movie(NewMovie(0));
    const Track first = NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
    const Media media = NewTrackMedia(first, VideoMediaType, 600, nullptr, 0);
    ASSERT_EQ(AddMediaSample(media, data.get(), 0, 8, 600, desc.as<SampleDescription>(), 1, 0, nullptr), noErr);
    Track second = nullptr;
    // Each step runs with the changed flag cleared first, and every one must set it.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"new track", [&] { second = NewMovieTrack(movie.get(), 0, 0, 0); }},
        {"new media", [&] { NewTrackMedia(second, TimeCodeMediaType, 600, nullptr, 0); }},
        {"sample", [&] { AddMediaSample(media, data.get(), 0, 8, 600, nullptr, 1, 0, nullptr); }},
        {"media into track", [&] { InsertMediaIntoTrack(first, 0, 0, 1200, fixed1); }},
        {"track reference", [&] { AddTrackReference(first, second, TimeCodeMediaType, nullptr); }},
        {"track disabled", [&] { SetTrackEnabled(second, false); }},
    };
    for (const auto& [name, step] : steps) {
        ClearMovieChanged(movie.get());
        step();
        EXPECT_EQ(GetMoviesError(), noErr) << name;
        EXPECT_TRUE(HasMovieChanged(movie.get())) << name;
    }
    ClearMovieChanged(movie.get());
    const Rect box{10, 20, 26, 52};
    // The box is a view setting and does not mark the movie changed.
    SetMovieBox(movie.get(), &box);
    EXPECT_FALSE(HasMovieChanged(movie.get()));
    int32_t index = 0;
    EXPECT_EQ(AddTrackReference(first, second, TimeCodeMediaType, &index), noErr);
    // The same reference again returns its existing index 1 and changes nothing.
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(HasMovieChanged(movie.get()));  // the same reference again
}

TEST(MovieCreate, TheBoxScalesAndMovesTheTracksAndIsSavedWithTheMovie) {
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(2)};
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr);
    Rect box;
    GetMovieBox(movie.get(), &box);
    // A fresh movie's box matches the video track's 16 by 16.
    EXPECT_EQ(box, (Rect{0, 0, 16, 16}));
    const Rect cases[] = {{10, 20, 42, 52}, {0, 0, 8, 24}, {-5, 3, 11, 19}};
    for (const Rect& wanted : cases) {
        SetMovieBox(movie.get(), &wanted);
        GetMovieBox(movie.get(), &box);
        // Each box reads back exactly, whether moved, scaled unevenly or placed at negative
        // coordinates.
        EXPECT_EQ(box, wanted) << wanted.top << "," << wanted.left << "," << wanted.bottom << "," << wanted.right;
    }
    // Left 10 lies right of right 0, so the box is refused with paramErr.
    const Rect backwards{0, 10, 8, 0};
    SetMovieBox(movie.get(), &backwards);
    EXPECT_EQ(GetMoviesError(), paramErr);

    const Rect saved{10, 20, 42, 52};
    SetMovieBox(movie.get(), &saved);
    ScopedHandle moov;
    ASSERT_EQ(PutMovieIntoHandle(movie.get(), moov.get()), noErr);
    Bytes rebuilt = BuildMovie(recipe).movie;
    // Keeps the bytes before the 'moov' atom at the offset FindAtom gives and appends the saved
    // one in its place.
    rebuilt.resize(FindAtom(rebuilt, {'moov'}));
    rebuilt.insert(rebuilt.end(), *moov.get(), *moov.get() + GetHandleSize(moov.get()));
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromMemory(rebuilt, reopened.out()), noErr) << GetMovieFileProblem();
    GetMovieBox(reopened.get(), &box);
    // The box survives the save and the reopen.
    EXPECT_EQ(box, saved);
}

}  // namespace
