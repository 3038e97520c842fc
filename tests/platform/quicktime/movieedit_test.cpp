// Editing through the selection, checked by what every movie time shows.
#include <gtest/gtest.h>

#include <functional>

#include "movietestsupport.h"
#include "quicktime/movies/movieedit.h"
#include "quicktime/movies/moviestorage.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// Video: an empty edit of 100, media 0..300, then media 600..800 (edit
// boundary at 400); sound lasting 600 throughout.
MovieRecipe EditedMovie() {
    // Ten video samples of 100 make 1000 of media, of which the edits show 0..300 and 600..800.
    // The sound covers movie times 0..600, which is also the video track's total of 100+300+200.
    MovieRecipe recipe;
    TrackSpec video = SmallVideo(10, 100, 8);
    // The -1 media time marks an empty edit. At movie time 400 the second edit ends and the track
    // jumps from media 300 to 600.
    video.edits = std::vector<Edit>{{100, -1}, {300, 0}, {200, 600}};
    const TrackSpec sound = SmallSound(600);
    recipe.tracks = {video, sound};
    return recipe;
}

// What each track shows at every movie time (media time, or -1).
std::vector<std::vector<TimeValue>> Shown(Movie movie) {
    // There is one row per track, indexed by movie time. For the edited video, times 0..99 give
    // -1, 100 gives 0, 399 gives 299 and 400 gives 600.
    std::vector<std::vector<TimeValue>> shown;
    for (int32_t i = 1; i <= GetMovieTrackCount(movie); ++i) {
        const Track track = GetMovieIndTrack(movie, i);
        std::vector<TimeValue> times;
        // GetMovieDuration is read each pass, so every row has one entry for each unit of the
        // current movie duration.
        for (TimeValue t = 0; t < GetMovieDuration(movie); ++t) times.push_back(TrackTimeToMediaTime(t, track));
        shown.push_back(times);
    }
    return shown;
}

// The same shown times cut and pasted as an edit should: rows of tracks.
using Shows = std::vector<std::vector<TimeValue>>;

// This removes the columns [from, to) in every row, with `to` clamped to the row's length. `from`
// must not exceed the length.
Shows Cleared(const Shows& before, TimeValue from, TimeValue to) {
    Shows after = before;
    for (auto& row : after) row.erase(row.begin() + from, row.begin() + std::min<size_t>(to, row.size()));
    return after;
}

// Row i of the scrap is inserted into row i at `at`. The scrap needs at least as many rows as
// `into`, and `at` must be within each row.
Shows Pasted(const Shows& into, const Shows& scrap, TimeValue at) {
    Shows after = into;
    for (size_t i = 0; i < after.size(); ++i) {
        const std::vector<TimeValue> piece = scrap[i];
        after[i].insert(after[i].begin() + at, piece.begin(), piece.end());
    }
    return after;
}

TEST(MovieEdit, ClearCopyAndPasteAtTheStartMiddleBoundaryAndEnd) {
    // The pairs are (start, duration): the start, the middle of the first media edit, exactly at
    // the 400 boundary, across it (350..450), the last 100, and the whole movie.
    const std::pair<TimeValue, TimeValue> ranges[] = {{0, 50}, {150, 100}, {400, 100}, {350, 100}, {500, 100}, {0, 600}};
    for (const auto& [from, duration] : ranges) {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, movie.out()), noErr);
        const Shows before = Shown(movie.get());
        SetMovieSelection(movie.get(), from, duration);
        ScopedMovie scrap(CopyMovieSelection(movie.get()));
        ASSERT_NE(scrap.get(), nullptr);
        EXPECT_EQ(GetMovieDuration(scrap.get()), duration);
        Shows expectedScrap;
        // Expected scrap: each track's shown media times over from..from+duration, renumbered from
        // 0 in the scrap.
        for (const auto& row : before) expectedScrap.emplace_back(row.begin() + from, row.begin() + from + duration);
        EXPECT_EQ(Shown(scrap.get()), expectedScrap) << from;
        // Copying must not mark the source as changed. Only the clear below does.
        EXPECT_FALSE(HasMovieChanged(movie.get()));

        ClearMovieSelection(movie.get());
        EXPECT_TRUE(HasMovieChanged(movie.get()));
        const Shows cleared = Cleared(before, from, from + duration);
        EXPECT_EQ(Shown(movie.get()), cleared) << "clear " << from;
        EXPECT_EQ(GetMovieDuration(movie.get()), 600 - duration);

        // Paste it back where it was: the movie shows what it showed.
        SetMovieSelection(movie.get(), from, 0);
        PasteMovieSelection(movie.get(), scrap.get());
        ASSERT_EQ(GetMoviesError(), noErr);
        EXPECT_EQ(Shown(movie.get()), before) << "paste back " << from;
        EXPECT_EQ(GetMovieTrackCount(movie.get()), 2);
        TimeValue selection = 0, length = 0;
        GetMovieSelection(movie.get(), &selection, &length);
        // After the paste the selection covers exactly the pasted span.
        EXPECT_EQ(selection, from);
        EXPECT_EQ(length, duration);
    }
}

TEST(MovieEdit, CutThenPasteOverASelection) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, movie.out()), noErr);
    const Shows before = Shown(movie.get());
    SetMovieSelection(movie.get(), 120, 60);
    ScopedMovie scrap(CutMovieSelection(movie.get()));
    // Cutting 120..180 leaves 600 - 60 = 540.
    EXPECT_EQ(GetMovieDuration(movie.get()), 540);
    // Pasting over 300..400 replaces it.
    SetMovieSelection(movie.get(), 300, 100);
    PasteMovieSelection(movie.get(), scrap.get());
    // The expected result is built in the same order: drop 120..180 from the original, then drop
    // 300..400 of what remains, then insert the cut piece at 300. That gives 540 - 100 + 60 = 500.
    Shows expected = Cleared(before, 120, 180);
    expected = Cleared(expected, 300, 400);
    Shows piece;
    for (const auto& row : before) piece.emplace_back(row.begin() + 120, row.begin() + 180);
    EXPECT_EQ(Shown(movie.get()), Pasted(expected, piece, 300));
}

TEST(MovieEdit, WholeMoviePastedTwiceAtItsEndAndTheLimit) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, movie.out()), noErr);
    SetMovieSelection(movie.get(), 0, GetMovieDuration(movie.get()));
    ScopedMovie scrap(CopyMovieSelection(movie.get()));
    for (int i = 0; i < 2; ++i) {
        // Each paste goes at the current end: 600, then 1200.
        SetMovieSelection(movie.get(), GetMovieDuration(movie.get()), 0);
        PasteMovieSelection(movie.get(), scrap.get());
        ASSERT_EQ(GetMoviesError(), noErr);
    }
    EXPECT_EQ(GetMovieDuration(movie.get()), 1800);
    EXPECT_EQ(GetMovieTrackCount(movie.get()), 2);  // pasted into the tracks showing the same media
    const Track video = TrackOfType(movie.get(), VideoMediaType);
    // The third copy starts at 1200. Its time 150 is 50 into the first media edit (after the empty
    // 100), and its time 50 falls in the empty edit.
    EXPECT_EQ(TrackTimeToMediaTime(1200 + 150, video), 50);
    EXPECT_EQ(TrackTimeToMediaTime(1200 + 50, video), -1);

    // Pasting until the movie would not fit a 32-bit time fails and changes nothing.
    ClearMovieChanged(movie.get());
    const Shows before = Shown(movie.get());
    MovieRecipe huge = EditedMovie();
    huge.tracks.pop_back();
    // A single video edit of 0x7FFFFC00 (2147482624) pasted into the 1800-long movie would reach
    // 2147484424, past the 32-bit limit of 2147483647.
    huge.tracks[0].edits = std::vector<Edit>{{0x7FFFFC00, 0, 0}};
    ScopedMovie big;
    ASSERT_EQ(OpenFromMemory(BuildMovie(huge).movie, big.out()), noErr) << GetMovieFileProblem();
    SetMovieSelection(movie.get(), 0, 0);
    PasteMovieSelection(movie.get(), big.get());
    EXPECT_EQ(GetMoviesError(), paramErr);
    EXPECT_EQ(Shown(movie.get()), before);
    EXPECT_FALSE(HasMovieChanged(movie.get()));
}

TEST(MovieEdit, ExtraTracksStayInStepAndScrapsLiveApart) {
    ScopedMovie source;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, source.out()), noErr);
    SetMovieSelection(source.get(), 200, 100);
    // The scrap covers movie times 200..300. For video that is media 100..200, since movie time
    // 200 is 100 into the first media edit.
    Movie scrap = CopyMovieSelection(source.get());
    // Another movie: its video does not share the scrap's media, so a new track arrives,
    // and its own tracks get an empty edit of the pasted length.
    ScopedMovie other;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovie()).movie, other.out()), noErr);
    SetMovieSelection(other.get(), 50, 0);
    PasteMovieSelection(other.get(), scrap);
    ASSERT_EQ(GetMoviesError(), noErr);
    // Two tracks of its own plus two pasted in: the scrap's video and sound do not share this
    // movie's media, and the total 600 + 100 = 700.
    EXPECT_EQ(GetMovieTrackCount(other.get()), 4);
    EXPECT_EQ(GetMovieDuration(other.get()), 700);
    const Track firstVideo = TrackOfType(other.get(), VideoMediaType, 1);
    const Track pastedVideo = TrackOfType(other.get(), VideoMediaType, 2);
    // Times 50..150 now hold the pasted span, so the first video shows nothing at 60. Its own
    // empty edit, once 0..100, now runs up to 200 after being split around the paste, so 160 is
    // empty as well.
    EXPECT_EQ(TrackTimeToMediaTime(60, firstVideo), -1);
    EXPECT_EQ(TrackTimeToMediaTime(160, firstVideo), -1);
    EXPECT_EQ(TrackTimeToMediaTime(210, firstVideo), 10);  // moved on by 100
    // Pasted-track time 60 is 10 into the scrap, which is source time 210, or media 110. Before 50
    // the pasted track holds an empty edit.
    EXPECT_EQ(TrackTimeToMediaTime(60, pastedVideo), 110);
    EXPECT_EQ(TrackTimeToMediaTime(40, pastedVideo), -1);
    // The scrap disposed of after the paste: the pasted tracks still read their samples.
    DisposeMovie(scrap);
    ScopedHandle data;
    // Media time 110 was read through the scrap's media, so this checks that the pasted track
    // holds its own reference to the samples.
    EXPECT_EQ(GetMediaSample(GetTrackMedia(pastedVideo), data.get(), 0, nullptr, 110, nullptr, nullptr, nullptr, nullptr, 1,
                             nullptr, nullptr),
              noErr);
    // A scrap disposed of before any paste leaves its source as it was.
    const Shows before = Shown(source.get());
    DisposeMovie(CopyMovieSelection(source.get()));
    EXPECT_EQ(Shown(source.get()), before);
    PasteMovieSelection(other.get(), scrap);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST(MovieEdit, AnEditedMovieWrittenBackShowsTheSame) {
    const Bytes original = BuildMovie(EditedMovie()).movie;
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(original, movie.out()), noErr);
    // Cutting 150..450 and pasting it at 20 rearranges edits across the empty edit and the 400
    // boundary.
    SetMovieSelection(movie.get(), 150, 300);
    ScopedMovie scrap(CutMovieSelection(movie.get()));
    SetMovieSelection(movie.get(), 20, 0);
    PasteMovieSelection(movie.get(), scrap.get());
    ScopedHandle moov;
    // PutMovieIntoHandle gives only a serialized 'moov'. The sample data stays where the original
    // file has it.
    ASSERT_EQ(PutMovieIntoHandle(movie.get(), moov.get()), noErr);
    // In the built file the movie follows its data, so everything before the old 'moov' is the
    // data its chunk offsets point into.
    Bytes rebuilt(original.begin(), original.begin() + static_cast<long>(FindAtom(original, {'moov'})));
    rebuilt.insert(rebuilt.end(), *moov.get(), *moov.get() + GetHandleSize(moov.get()));
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromMemory(rebuilt, reopened.out()), noErr) << GetMovieFileProblem();
    // The reopened copy is compared with the edited movie in memory, not with the original layout.
    EXPECT_EQ(Shown(reopened.get()), Shown(movie.get()));
}

}  // namespace
