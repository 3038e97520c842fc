// Saving in place: the new movie appended and flushed before the old one is
// freed, sample offsets unchanged, and every state a crash can leave opens
// (moviesavecut_test.cpp cuts a save after each of its steps).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "movietestsupport.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/time/timecode.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// SavedMovie builds a movie with two tracks and a user-data atom, so that a save must carry each
// part through unchanged. The video track has five samples in chunks of two, which gives three
// chunk offsets in its 'stco'. A disabled timecode track is referenced from the video track
// through a 'tmcd' reference.
MovieRecipe SavedMovie() {
    MovieRecipe recipe;
    TrackSpec video;
    video.width = 16;
    video.height = 16;
    video.descriptions = {StoredVideoDescription('2vuy', 16, 16, ColrNclc(1, 1, 1))};
    // The sample durations add up to 600, the length of the second edit.
    video.durations = {200, 100, 100, 100, 100};
    video.samples = NumberedSamples(5, 40, 1);
    video.samplesPerChunk = 2;
    // The edit durations 100 and 600 give the movie duration of 700 that
    // EveryStateACrashLeavesOpens checks after each save.
    video.edits = std::vector<Edit>{{100, -1}, {600, 0}};
    video.syncSamples = std::vector<uint32_t>{1, 4};
    TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = 2;
    timecode.enabled = false;
    timecode.descriptions = {StoredTimecodeDescription(tcDropFrame, 600, 20, 30, false)};
    timecode.durations = {600};
    timecode.samples = {FrameCounter(107892)};
    video.references = {{'tmcd', {2}}};
    recipe.tracks = {video, timecode};
    // The user-data child holds two 16-bit fields and then "kept!". That text sits 20 bytes into
    // 'udta': 8 bytes of 'udta' header, 8 of child header and 4 of fields.
    recipe.insideMovie = Atom('udta', Atom(0xA9636D74, Fields().u16(5).u16(0).text("kept!").take()));
    return recipe;
}

// Each test writes its files inside folder_, and Path joins a file name onto that folder.
class MovieSave : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (folder_.path() / name).string(); }
    testsupport::OutsideFolder folder_;
};

TEST_F(MovieSave, InPlaceKeepsSamplesFreesTheOldMovieAndRestoresTheSelection) {
    const std::string path = Path("movie.mov");
    const Bytes original = BuildMovie(SavedMovie()).movie;
    WriteFile(path, original);
    std::vector<Bytes> before;
    {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
        before = FramesShown(movie.get());
        // The selection is set before saving so that the reopened file can show it was stored by
        // the save.
        SetMovieSelection(movie.get(), 150, 300);
        EXPECT_FALSE(HasMovieChanged(movie.get()));  // a selection is no change
        ASSERT_EQ(SaveInPlace(movie.get()), noErr);
    }
    const Bytes saved = ReadAll(path);
    const size_t oldMovie = FindAtom(original, {'moov'});
    // The file must grow, because the new movie atom is appended while the old one stays in place
    // as free space.
    ASSERT_GT(saved.size(), original.size());
    // Everything before the old movie is as it was; the old movie is now free space.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + static_cast<long>(oldMovie), saved.begin()));
    // Only the type field, 4 bytes past the atom start, is rewritten. The old size stays, so every
    // offset after the old movie still lines up.
    EXPECT_EQ(load_be32(&saved[oldMovie + 4]), uint32_t('free'));
    const size_t newMovie = FindAtom(saved, {'moov'});
    // The new movie starts exactly at the old end of the file, which shows it was appended rather
    // than written over existing bytes.
    EXPECT_EQ(newMovie, original.size());
    // Same chunk offsets, same unknown atoms.
    const size_t oldOffsets = FindAtom(original, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stco'});
    const size_t newOffsets = FindAtom(saved, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stco'});
    ASSERT_NE(newOffsets, SIZE_MAX);
    // The whole old 'stco' is compared, for the length read from its own size field. Identical
    // bytes mean the samples were not moved and no chunk offset was rewritten.
    EXPECT_TRUE(std::equal(original.begin() + static_cast<long>(oldOffsets), original.begin() + static_cast<long>(oldOffsets + load_be32(&original[oldOffsets])),
                           saved.begin() + static_cast<long>(newOffsets)));
    const size_t udta = FindAtom(saved, {'moov', 'udta'});
    ASSERT_NE(udta, SIZE_MAX);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[udta + 20]), 5), "kept!");

    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    // A selection of 150 and 300 coming back shows the selection is stored in the saved movie
    // atom.
    TimeValue selection = 0, duration = 0;
    GetMovieSelection(reopened.get(), &selection, &duration);
    EXPECT_EQ(selection, 150);
    EXPECT_EQ(duration, 300);
    EXPECT_EQ(FramesShown(reopened.get()), before);
    // The timecode description, stored in 34 bytes, comes back as the full 38.
    ScopedHandle desc;
    GetMediaSampleDescription(MediaOfType(reopened.get(), TimeCodeMediaType), 1, desc.as<SampleDescription>());
    EXPECT_EQ(GetHandleSize(desc.get()), 38);
    ScopedHandle image;
    GetMediaSampleDescription(MediaOfType(reopened.get(), VideoMediaType), 1, image.as<SampleDescription>());
    int32_t count = 0;
    // The 'colr' extension from the stored description must come back exactly once and must not be
    // doubled by the save.
    EXPECT_EQ(CountImageDescriptionExtensionType(image.as<ImageDescription>(), 'colr', &count), noErr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ((*image.as<ImageDescription>())->width, 16);
}

TEST_F(MovieSave, EveryStateACrashLeavesOpens) {
    const std::string path = Path("movie.mov");
    const Bytes original = BuildMovie(SavedMovie()).movie;
    WriteFile(path, original);
    {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr);
        SetMovieSelection(movie.get(), 150, 300);
        ASSERT_EQ(SaveInPlace(movie.get()), noErr);
    }
    // The cases below are made from this saved file and from the original, each standing for the
    // bytes a crash would leave.
    const Bytes saved = ReadAll(path);
    const size_t oldMovie = FindAtom(original, {'moov'});
    // With the old movie's type set back to 'moov', the file holds both movies, which is the state
    // after the new movie is flushed but before the old one is freed.
    Bytes beforeFree = saved;
    store_be32(&beforeFree[oldMovie + 4], 'moov');
    // The selection field is compared with the selection duration the reader reports. It is 0 in
    // every case because the original movie had no selection.
    struct Case {
        const char* name;
        Bytes file;
        TimeValue selection;
    };
    const Case cases[] = {
        // Read as other programs read it: the first movie, until the old one is freed.
        {"new movie written, old not yet freed", beforeFree, 0},
        {"new movie cut short", Bytes(beforeFree.begin(), beforeFree.end() - 10), 0},
        {"nothing of the new movie yet", original, 0},
    };
    // Every case writes over the same crashed.mov before opening it.
    for (const Case& c : cases) {
        const std::string crashed = Path("crashed.mov");
        WriteFile(crashed, c.file);
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(crashed, movie.out()), noErr) << c.name << ": " << GetMovieFileProblem();
        TimeValue selection = -1, duration = -1;
        GetMovieSelection(movie.get(), &selection, &duration);
        // A duration of 0 shows that the old, first movie was read and not the new one, which has
        // a selection of 300.
        EXPECT_EQ(duration, c.selection) << c.name;
        // A save from the cut-short state writes over the broken tail.
        ASSERT_EQ(SaveInPlace(movie.get()), noErr) << c.name;
        ScopedMovie again;
        ASSERT_EQ(OpenFromPath(crashed, again.out()), noErr) << c.name << ": " << GetMovieFileProblem();
        // 700 is the sum of the edits, 100 plus 600, so the movie survived intact.
        EXPECT_EQ(GetMovieDuration(again.get()), 700) << c.name;
        const std::vector<uint32_t> types = TopLevelTypes(ReadAll(crashed));
        // Whichever movie atoms the crash left, the save leaves exactly one 'moov' at the top
        // level.
        EXPECT_EQ(std::count(types.begin(), types.end(), uint32_t('moov')), 1) << c.name;
    }
}

TEST_F(MovieSave, LastAtomOfSizeZeroGetsItsRealSizeFirst) {
    MovieRecipe recipe = SavedMovie();
    // With the movie first, 'mdat' is the last atom.
    recipe.moovFirst = true;
    Bytes file = BuildMovie(recipe).movie;
    const size_t mdat = FindAtom(file, {'mdat'});
    const uint32_t mdatSize = load_be32(&file[mdat]);
    // A size of 0 lets 'mdat' run to the end of the file. A movie appended after it would fall
    // inside it, so the save must first store the real size.
    store_be32(&file[mdat], 0);
    const std::string path = Path("open-ended.mov");
    WriteFile(path, file);
    {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
        SetMovieSelection(movie.get(), 100, 100);
        ASSERT_EQ(SaveInPlace(movie.get()), noErr);
    }
    const Bytes saved = ReadAll(path);
    // The stored size matches the one the recipe wrote, before it was set to zero.
    EXPECT_EQ(load_be32(&saved[mdat]), mdatSize);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    TimeValue selection = 0, duration = 0;
    GetMovieSelection(reopened.get(), &selection, &duration);
    EXPECT_EQ(duration, 100);
}

TEST_F(MovieSave, AnOpenEndedAtomPast4GBTakesTheWideAtomBeforeItForItsHeader) {
    MovieRecipe recipe = SavedMovie();
    recipe.moovFirst = true;
    // An empty 'wide' atom is 8 bytes, exactly the room needed to widen an 8-byte header into a
    // 16-byte one.
    recipe.beforeMovie = Atom('wide', {});
    Bytes file = BuildMovie(recipe).movie;
    // The 'wide' atom goes just before the 'mdat', as writers leave it.
    std::rotate(file.begin() + 20, file.begin() + 28, file.begin() + static_cast<long>(FindAtom(file, {'mdat'})));
    const size_t mdat = FindAtom(file, {'mdat'});
    store_be32(&file[mdat], 0);
    const std::string path = Path("open-ended.mov");
    WriteFile(path, file);
    // Holes past the samples take the 'mdat' past 4 GB without using the disk.
    const uint64_t size = (uint64_t{1} << 32) + 4096;
    std::filesystem::resize_file(path, size);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
        SetMovieSelection(movie.get(), 100, 100);
        ASSERT_EQ(SaveInPlace(movie.get()), noErr);
    }
    // Saved into the same file, the 'mdat' header now 16 bytes from where the 'wide' atom was.
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode shows that the save wrote into the existing file rather than replacing it
    // with a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Size field 1 means a 64-bit size follows the type. That 64-bit size is measured from mdat -
    // 8, the old start of 'wide', to the old end of the file where the new movie begins: size -
    // mdat + 8.
    const Bytes header = ReadAt(path, mdat - 8, 16);
    EXPECT_EQ(load_be32(&header[0]), 1u);
    EXPECT_EQ(load_be32(&header[4]), uint32_t('mdat'));
    EXPECT_EQ(load_be64(&header[8]), size - mdat + 8);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    TimeValue selection = 0, duration = 0;
    GetMovieSelection(reopened.get(), &selection, &duration);
    EXPECT_EQ(duration, 100);
    EXPECT_EQ(FramesShown(reopened.get()).size(), 28u);
}

TEST_F(MovieSave, MovieFromMemoryOrAnotherFileIsNotSavedInPlace) {
    const Bytes original = BuildMovie(SavedMovie()).movie;
    ScopedMovie memory;
    ASSERT_EQ(OpenFromMemory(original, memory.out()), noErr);
    // A movie opened from memory has no file to save back into.
    EXPECT_EQ(SaveInPlace(memory.get()), couldNotResolveDataRef);

    const std::string path = Path("movie.mov"), other = Path("other.mov");
    WriteFile(path, original);
    WriteFile(other, original);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(path, movie.out()), noErr);
    // The data reference handle holds the other file's path, including its terminating NUL.
    ScopedHandle ref(static_cast<Size>(other.size() + 1));
    std::memcpy(*ref.get(), other.c_str(), other.size() + 1);
    DataHandler storage = nullptr;
    ASSERT_EQ(OpenMovieStorage(ref.get(), AliasDataHandlerSubType, kDataHCanRead | kDataHCanWrite, &storage), noErr);
    EXPECT_EQ(UpdateMovieInStorage(movie.get(), storage), paramErr);
    EXPECT_EQ(CloseMovieStorage(storage), noErr);
    // Closing the same storage a second time is refused.
    EXPECT_EQ(CloseMovieStorage(storage), paramErr);
    EXPECT_EQ(ReadAll(other), original);
}

TEST_F(MovieSave, PutMovieIntoHandleGivesTheMovieAtomAReaderOpens) {
    const Bytes original = BuildMovie(SavedMovie()).movie;
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(original, movie.out()), noErr);
    ScopedHandle moov;
    ASSERT_EQ(PutMovieIntoHandle(movie.get(), moov.get()), noErr);
    const Size size = GetHandleSize(moov.get());
    ASSERT_GT(size, 8);
    // The size field matches the handle size, so the handle holds exactly one movie atom and
    // nothing else.
    EXPECT_EQ(load_be32(*moov.get()), static_cast<uint32_t>(size));
    EXPECT_EQ(load_be32(*moov.get() + 4), uint32_t('moov'));
    // The new movie atom in place of the old: the same movie.
    const size_t at = FindAtom(original, {'moov'});
    // The rebuilt file keeps everything before the old movie atom and puts the handle's atom where
    // that atom was.
    Bytes rebuilt(original.begin(), original.begin() + static_cast<long>(at));
    rebuilt.insert(rebuilt.end(), *moov.get(), *moov.get() + size);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromMemory(rebuilt, reopened.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(FramesShown(reopened.get()), FramesShown(movie.get()));
    // A null movie is rejected without touching the handle.
    EXPECT_EQ(PutMovieIntoHandle(nullptr, moov.get()), invalidMovie);
}

TEST_F(MovieSave, InPlaceAppendsTheAddedTimecodeTrackOnceAndReadsItFromTheFileAfter) {
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(6, 100, 40)};
    // The edits cover 100 plus 400, but the video media lasts 600, and the next check expects that
    // longer duration.
    recipe.tracks[0].edits = std::vector<Edit>{{100, -1}, {400, 100}};
    const std::string path = Path("movie.mov");
    const Bytes original = BuildMovie(recipe).movie;
    WriteFile(path, original);
    std::vector<Bytes> before;
    {
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(path, movie.out()), noErr) << GetMovieFileProblem();
        ASSERT_EQ(AddHiddenTimecodeTrack(movie.get(), 100), noErr);
        // The timecode track lasts the video media, which is longer than its edits.
        EXPECT_EQ(GetMovieDuration(movie.get()), 600);
        before = FramesShown(movie.get());
        ASSERT_EQ(SaveInPlace(movie.get()), noErr);
        const Bytes once = ReadAll(path);
        // After the first save, the top level is the original 'ftyp' and 'mdat', the freed old
        // movie, a new 'mdat' holding the timecode sample, and the new movie.
        EXPECT_EQ(TopLevelTypes(once), (std::vector<uint32_t>{'ftyp', 'mdat', 'free', 'mdat', 'moov'}));
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + static_cast<long>(FindAtom(original, {'moov'})), once.begin()));
        // Saved again, the timecode sample is read from the file and not written twice.
        int32_t frame = -1;
        const Track timecode = TrackOfType(movie.get(), TimeCodeMediaType);
        ASSERT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(GetTrackMedia(timecode)), 250, &frame, nullptr, nullptr), noErr);
        // With the sample's starting count of 0 and a frame duration of 100, time 250 falls in
        // frame 2.
        EXPECT_EQ(frame, 2);
        ASSERT_EQ(SaveInPlace(movie.get()), noErr);
        // The second save appends only a movie and frees the previous one. No second 'mdat' shows
        // that the timecode sample was read back from the file rather than written again.
        EXPECT_EQ(TopLevelTypes(ReadAll(path)), (std::vector<uint32_t>{'ftyp', 'mdat', 'free', 'mdat', 'free', 'moov'}));
    }
    const Bytes saved = ReadAll(path);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(path, reopened.out()), noErr) << GetMovieFileProblem();
    EXPECT_TRUE(FramesShown(reopened.get()) == before);
    const Track timecode = TrackOfType(reopened.get(), TimeCodeMediaType);
    ASSERT_NE(timecode, nullptr);
    // A hidden timecode track is stored disabled.
    EXPECT_FALSE(GetTrackEnabled(timecode));
    const Media media = GetTrackMedia(timecode);
    ScopedHandle desc;
    GetMediaSampleDescription(media, 1, desc.as<SampleDescription>());
    ASSERT_EQ(GetHandleSize(desc.get()), 38);
    const TimeCodeDescription& tc = **desc.as<TimeCodeDescription>();
    EXPECT_EQ(tc.timeCodeDef.flags, tc24HourMax);
    EXPECT_EQ(tc.timeCodeDef.fTimeScale, 600);
    EXPECT_EQ(tc.timeCodeDef.frameDuration, 100);
    EXPECT_EQ(tc.timeCodeDef.numFrames, 6);
    // The show-timecode flag is left clear.
    EXPECT_EQ(tc.flags & tcdfShowTimeCode, 0);
    ScopedHandle sample;
    ASSERT_EQ(GetMediaSample(media, sample.get(), 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr), noErr);
    ASSERT_EQ(GetHandleSize(sample.get()), 4);
    // The timecode track holds one 4-byte sample whose frame count starts at 0.
    EXPECT_EQ(load_be32(*sample.get()), 0u);
    EXPECT_EQ(GetMediaDuration(media), 600);
    // The video track refers to the timecode track by its ID.
    const size_t tref = FindAtom(saved, {'moov', 'trak', 'tref', 'tmcd'});
    ASSERT_NE(tref, SIZE_MAX);
    // The 'tmcd' reference atom is 12 bytes: an 8-byte header and a single 32-bit track ID, which
    // must be 2.
    EXPECT_EQ(load_be32(&saved[tref]), 12u);
    EXPECT_EQ(load_be32(&saved[tref + 8]), 2u);
}

}  // namespace
