// Saving into a new file: a reference movie naming the original files, and a
// flattened movie holding only what its edits show. Both replace their
// destination only once complete, and neither writes over a file the
// movie's samples are in.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/log.h"
#include "movietestsupport.h"
#include "quicktime/movies/moviestorage.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// Video: an empty edit, media 100..400, then media 800..1000; samples 0, 4,
// 5, 6 and 7 are never shown. Sound throughout; a timecode track.
MovieRecipe EditedMovieWithTimecode() {
    // Builds the three-track movie that the reference, flatten and refusal tests all start from.
    // With ten video samples of 100 units each, the kept media ranges 100..400 and 800..1000 are
    // samples 1-3 and 8-9 counted from 0.
    MovieRecipe recipe;
    TrackSpec video = SmallVideo(10, 100, 40);
    // Each edit is written as {duration, media time}, and a media time of -1 makes the first entry
    // an empty edit. {300, 100} shows media 100..400 and {200, 800} shows media 800..1000.
    video.edits = std::vector<Edit>{{100, -1}, {300, 100}, {200, 800}};
    // Sync sample numbers count from 1, so they mark samples 0, 2 and 8 counted from 0. Sample 0
    // is never shown, which leaves 2 and 8 as the sync samples a flatten must carry over.
    video.syncSamples = std::vector<uint32_t>{1, 3, 9};
    const TrackSpec sound = SmallSound(600);
    // Points the video at the third track, the timecode track appended to the list below. Any test
    // that drops that track must clear this reference too.
    video.references = {{'tmcd', {3}}};
    recipe.tracks = {video, sound, SmallTimecode(1000)};
    return recipe;
}

// Each test gets its own folder, and `Files` lets a test check that a save left no stray or
// temporary files beside its destination.
class MovieSaveAs : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (folder_.path() / name).string(); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Directory iteration order is unspecified, so the names are sorted before tests compare
        // them with fixed lists.
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    testsupport::OutsideFolder folder_;
};

// Returns the first error met: from making the data reference, from creating the storage, or from
// adding the movie. The reference handle is disposed on every path after it is made.
OSErr SaveAsReference(Movie movie, const std::string& path) {
    Handle ref = nullptr;
    OSType type = 0;
    if (const OSErr err = QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &ref, &type)) return err;
    DataHandler storage = nullptr;
    // createMovieFileDeleteCurFile lets the save replace an existing destination. The options test
    // shows that creating storage without it is refused with paramErr.
    OSErr err = CreateMovieStorage(ref, type, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile, &storage, nullptr);
    if (err == noErr) {
        err = AddMovieToStorage(movie, storage);
        // The storage is closed whether or not adding the movie succeeded. Any error from the
        // close is not reported.
        CloseMovieStorage(storage);
    }
    DisposeHandle(ref);
    return err;
}

// The flattened movie, opened; null when the flatten failed.
Movie Flatten(Movie movie, const std::string& path) {
    Handle ref = nullptr;
    OSType type = 0;
    if (QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &ref, &type) != noErr) return nullptr;
    const Movie flat = FlattenMovieDataToDataRef(movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                                 ref, type, 'ZbTV', smSystemScript,
                                                 createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
    DisposeHandle(ref);
    return flat;
}

// Every data reference entry type and flags of every track, in order.
std::vector<std::pair<uint32_t, uint32_t>> DataReferences(const Bytes& file) {
    std::vector<std::pair<uint32_t, uint32_t>> refs;
    const size_t moov = FindAtom(file, {'moov'});
    // Starts 8 bytes past moov, skipping its size and type. Each step advances by the child's own
    // size field.
    for (size_t at = moov + 8; at < moov + load_be32(&file[moov]);) {
        if (load_be32(&file[at + 4]) == 'trak') {
            const size_t dref = FindAtomIn(file, at, at + load_be32(&file[at]), {'trak', 'mdia', 'minf', 'dinf', 'dref'});
            // The entry count sits at offset 12, after the dref's size, type and version/flags
            // words. The entries begin at offset 16.
            const uint32_t count = load_be32(&file[dref + 12]);
            size_t entry = dref + 16;
            for (uint32_t i = 0; i < count; ++i) {
                // The mask drops the version byte and keeps the 24 flag bits.
                refs.emplace_back(load_be32(&file[entry + 4]), load_be32(&file[entry + 8]) & 0xFFFFFF);
                entry += load_be32(&file[entry]);
            }
        }
        at += load_be32(&file[at]);
    }
    return refs;
}

TEST_F(MovieSaveAs, AReferenceMovieNamesTheOriginalAndHoldsOnlyTheAddedSamples) {
    MovieRecipe recipe = EditedMovieWithTimecode();
    // The timecode track is added later through AddHiddenTimecodeTrack so that its sample exists
    // only in memory and must be written into the reference file.
    recipe.tracks.pop_back();  // the timecode track comes from the movie player
    // The video's reference pointed at the popped track, so it is cleared with it.
    recipe.tracks[0].references.clear();
    const std::string source = Path("source movie.mov"), saved = Path("reference.mov");
    WriteFile(source, BuildMovie(recipe).movie);
    // Fills the destination with dummy bytes first, so the checks below prove the save replaced it
    // rather than appended to it.
    WriteFile(saved, Bytes(100, 7));  // replaced
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(source, movie.out()), noErr) << GetMovieFileProblem();
    ASSERT_EQ(AddHiddenTimecodeTrack(movie.get(), 100), noErr);
    ASSERT_EQ(SaveAsReference(movie.get(), saved), noErr);

    const Bytes file = ReadAll(saved);
    EXPECT_EQ(TopLevelTypes(file), (std::vector<uint32_t>{'ftyp', 'mdat', 'moov'}));
    // An 8-byte atom header plus the 4-byte timecode sample. The video and sound samples stay in
    // the source.
    EXPECT_EQ(load_be32(&file[FindAtom(file, {'mdat'})]), 8u + 4u);  // the timecode sample only
    using Ref = std::pair<uint32_t, uint32_t>;
    // Aliases other readers follow: the file one level down from the folder both share.
    EXPECT_EQ(DataReferences(file), (std::vector<Ref>{{'alis', 0}, {'alis', 0}, {'alis', 1}}));
    // The first alis found belongs to the video track, whose data lives in the source file.
    const size_t alias = FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'dinf', 'dref', 'alis'});
    ASSERT_NE(alias, SIZE_MAX);
    // The alias record starts after the atom's size, type and version/flags, 12 bytes in. Its
    // filename is a length byte at offset 50 followed by the name.
    const uint8_t* record = &file[alias + 12];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 51), record[50]), "source movie.mov");
    EXPECT_EQ(load_be16(record + 130), 1u);
    EXPECT_EQ(load_be16(record + 132), 1u);
    const std::string posix = source, hfs = ":source movie.mov";
    EXPECT_NE(std::search(file.begin(), file.end(), posix.begin(), posix.end()), file.end()) << posix;
    EXPECT_NE(std::search(file.begin(), file.end(), hfs.begin(), hfs.end()), file.end()) << hfs;
    // Only the two files remain, so no temporary file outlived the save.
    EXPECT_EQ(Files(), (std::vector<std::string>{"reference.mov", "source movie.mov"}));

    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(saved, reopened.out()), noErr) << GetMovieFileProblem();
    // The reopened reference must show the same frames as the movie it was saved from.
    EXPECT_TRUE(FramesShown(reopened.get()) == FramesShown(movie.get()));
    EXPECT_TRUE(FramesShown(reopened.get(), SoundMediaType, 7) == FramesShown(movie.get(), SoundMediaType, 7));
    const MediaHandler timecode = GetMediaHandler(MediaOfType(reopened.get(), TimeCodeMediaType));
    int32_t frame = -1;
    ASSERT_EQ(TCGetTimeCodeAtTime(timecode, 350, &frame, nullptr, nullptr), noErr);
    EXPECT_EQ(frame, 3);
    // Without the original, its samples cannot be read; the added ones still can.
    std::filesystem::remove(source);
    ScopedHandle data;
    EXPECT_EQ(GetMediaSample(MediaOfType(reopened.get(), VideoMediaType), data.get(), 0, nullptr, 150, nullptr, nullptr,
                             nullptr, nullptr, 1, nullptr, nullptr),
              couldNotResolveDataRef);
    EXPECT_EQ(TCGetTimeCodeAtTime(timecode, 350, &frame, nullptr, nullptr), noErr);
}

TEST_F(MovieSaveAs, AFlattenedMovieHoldsOnlyTheShownSamplesInterleaved) {
    const MovieRecipe recipe = EditedMovieWithTimecode();
    const Built built = BuildMovie(recipe);
    const std::string source = Path("source.mov"), saved = Path("flat.mov");
    WriteFile(source, built.movie);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(source, movie.out()), noErr) << GetMovieFileProblem();
    // This selection must survive the flatten, as the checks on the selection and duration below
    // confirm.
    SetMovieSelection(movie.get(), 200, 300);
    ScopedMovie flat(Flatten(movie.get(), saved));
    ASSERT_NE(flat.get(), nullptr) << GetMoviesError();

    const Bytes file = ReadAll(saved);
    EXPECT_EQ(TopLevelTypes(file), (std::vector<uint32_t>{'ftyp', 'moov', 'mdat'}));
    using Ref = std::pair<uint32_t, uint32_t>;
    // All three tracks are flagged self-contained, so the file no longer depends on source.mov.
    EXPECT_EQ(DataReferences(file), (std::vector<Ref>{{'alis', 1}, {'alis', 1}, {'alis', 1}}));
    // Video samples 1-3 and 8-9 of 40 bytes, all the sound, the timecode sample.
    EXPECT_EQ(load_be32(&file[FindAtom(file, {'mdat'})]), 8u + 5 * 40 + 600 * 2 + 4);
    EXPECT_EQ(GetMediaSampleCount(MediaOfType(flat.get(), VideoMediaType)), 5);
    // Deleting the source first proves that every check below reads only from flat.mov.
    std::filesystem::remove(source);

    for (OSType type : {VideoMediaType, SoundMediaType}) {
        EXPECT_TRUE(FramesShown(flat.get(), type, 5) == FramesShown(movie.get(), type, 5)) << type;
    }
    EXPECT_EQ(GetMovieDuration(flat.get()), GetMovieDuration(movie.get()));
    TimeValue selection = 0, duration = 0;
    GetMovieSelection(flat.get(), &selection, &duration);
    EXPECT_EQ(selection, 200);
    EXPECT_EQ(duration, 300);
    // The sync samples follow their samples: old 3 is new 2, old 9 is new 4.
    const Track video = TrackOfType(flat.get(), VideoMediaType);
    // The five kept samples are packed back to back in the new media, one every 100 units from 0.
    const TimeValue syncTimes[] = {0, 100, 200, 300, 400};
    const int16_t syncFlags[] = {mediaSampleNotSync, 0, mediaSampleNotSync, 0, mediaSampleNotSync};
    for (size_t i = 0; i < 5; ++i) {
        // Starts at -1 so that a call which never writes the flags fails the comparison.
        int16_t flags = -1;
        GetMediaSample(GetTrackMedia(video), nullptr, 0, nullptr, syncTimes[i], nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                       &flags);
        EXPECT_EQ(flags, syncFlags[i]) << "sample " << i;
    }
    int32_t frame = -1;
    ASSERT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(MediaOfType(flat.get(), TimeCodeMediaType)), 450, &frame, nullptr, nullptr),
              noErr);
    EXPECT_EQ(frame, 3604);
    // Half a second of sound (300 samples) is one chunk, between the video's.
    const size_t stsc = FindAtom(file, {'moov', 'trak', 'mdia', 'minf', 'stbl', 'stsc'});
    ASSERT_NE(stsc, SIZE_MAX);
    // Skips the first trak (video) by its size to reach the sound track, the second in file order.
    const size_t soundTrack = FindAtom(file, {'moov', 'trak'}) + load_be32(&file[FindAtom(file, {'moov', 'trak'})]);
    const size_t soundStsc = FindAtomIn(file, soundTrack, file.size(), {'trak', 'mdia', 'minf', 'stbl', 'stsc'});
    // Offset 12 holds the entry count. Offset 20 holds the first entry's samples per chunk, right
    // after its first-chunk field at 16. One entry of 300 means the 600 sound samples sit in two
    // chunks.
    EXPECT_EQ(load_be32(&file[soundStsc + 12]), 1u);
    EXPECT_EQ(load_be32(&file[soundStsc + 20]), 300u);
}

TEST_F(MovieSaveAs, ANewMovieFromMemoryIsWrittenWholeEitherWay) {
    ScopedMovie movie(NewMovie(0));
    // 16 << 16 is 16.0 as a 16.16 fixed-point number.
    const Track track = NewMovieTrack(movie.get(), 16 << 16, 16 << 16, 0);
    const Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ScopedHandle desc;
    ScopedMovie model;
    MovieRecipe recipe;
    recipe.tracks = {SmallVideo(1)};
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, model.out()), noErr);
    // Borrows a video sample description from a built movie, since the movie made in memory has
    // none of its own.
    GetMediaSampleDescription(MediaOfType(model.get(), VideoMediaType), 1, desc.as<SampleDescription>());
    const auto samples = NumberedSamples(4, 64, 9);
    for (const Bytes& sample : samples) {
        ScopedHandle data(64);
        std::memcpy(*data.get(), sample.data(), 64);
        // Four samples of 150 units fill the 600 units that the track insert below places at time
        // 0.
        ASSERT_EQ(AddMediaSample(media, data.get(), 0, 64, 150, desc.as<SampleDescription>(), 1, 0, nullptr), noErr);
    }
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 600, fixed1), noErr);
    // Frames are captured before either save. With no file behind the movie, both the reference
    // and the flattened file must hold every sample.
    const std::vector<Bytes> frames = FramesShown(movie.get());
    ASSERT_EQ(SaveAsReference(movie.get(), Path("reference.mov")), noErr);
    ScopedMovie reference, flat(Flatten(movie.get(), Path("flat.mov")));
    ASSERT_NE(flat.get(), nullptr);
    ASSERT_EQ(OpenFromPath(Path("reference.mov"), reference.out()), noErr) << GetMovieFileProblem();
    EXPECT_TRUE(FramesShown(reference.get()) == frames);
    EXPECT_TRUE(FramesShown(flat.get()) == frames);
}

TEST_F(MovieSaveAs, TheMoviesOwnDataFilesAreRefusedAndLeftAlone) {
    MovieRecipe recipe = EditedMovieWithTimecode();
    const std::string media = Path("media.dat");
    // The video's samples move to media.dat, making it a second file that the movie reads from.
    recipe.tracks[0].dataRefs = {UrlRef(media)};
    const Built built = BuildMovie(recipe);
    const std::string source = Path("source.mov"), reference = Path("reference.mov");
    WriteFile(source, built.movie);
    WriteFile(media, built.external);
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(source, movie.out()), noErr) << GetMovieFileProblem();
    // A reference save to a fresh file must succeed before the refusals below can be checked
    // against it.
    ASSERT_EQ(SaveAsReference(movie.get(), reference), noErr);
    ScopedMovie byReference;
    ASSERT_EQ(OpenFromPath(reference, byReference.out()), noErr) << GetMovieFileProblem();
    const Bytes referenceBytes = ReadAll(reference);

    struct Case {
        const char* name;
        Movie movie;
        std::string destination;
        bool flatten;
    };
    const Case cases[] = {
        {"reference over its own file", movie.get(), source, false},
        {"reference over its external media", movie.get(), media, false},
        {"flattened over its external media", movie.get(), media, true},
        {"reference movie flattened over its source", byReference.get(), source, true},
        {"reference movie saved over itself", byReference.get(), reference, false},
        {"reference movie flattened over the media", byReference.get(), Path("./media.dat"), true},
    };
    for (const Case& c : cases) {
        // The destination's bytes are taken before each attempt, so any change made by a refused
        // save shows.
        const Bytes before = ReadAll(c.destination);
        fnd::LogCapture log;
        if (c.flatten) {
            EXPECT_EQ(Flatten(c.movie, c.destination), nullptr) << c.name;
            EXPECT_EQ(GetMoviesError(), paramErr) << c.name;
        } else {
            EXPECT_EQ(SaveAsReference(c.movie, c.destination), paramErr) << c.name;
        }
        // Every refusal must be logged with the destination's path.
        EXPECT_TRUE(log.contains(c.destination)) << c.name;
        EXPECT_EQ(ReadAll(c.destination), before) << c.name;
    }
    EXPECT_EQ(ReadAll(reference), referenceBytes);
    // No file was added, removed or left behind by any refused case.
    EXPECT_EQ(Files(), (std::vector<std::string>{"media.dat", "reference.mov", "source.mov"}));
}

TEST_F(MovieSaveAs, AFlattenThatFailsMidwayLeavesTheDestinationAsItWas) {
    MovieRecipe recipe = EditedMovieWithTimecode();
    const std::string media = Path("media.dat");
    recipe.tracks[0].dataRefs = {UrlRef(media)};
    const Built built = BuildMovie(recipe);
    const std::string source = Path("source.mov"), saved = Path("flat.mov");
    WriteFile(source, built.movie);
    // The external file loses its last samples: the first ones copy, the rest cannot be read.
    WriteFile(media, Bytes(built.external.begin(), built.external.begin() + 200));
    // The destination's prior contents must survive both failed flattens unchanged.
    WriteFile(saved, Bytes(64, 3));
    ScopedMovie movie;
    ASSERT_EQ(OpenFromPath(source, movie.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(Flatten(movie.get(), saved), nullptr);
    // A read past the truncated data reports eofErr. Once media.dat is gone, the data reference
    // cannot be resolved at all.
    EXPECT_EQ(GetMoviesError(), eofErr);
    EXPECT_EQ(ReadAll(saved), Bytes(64, 3));
    std::filesystem::remove(media);
    EXPECT_EQ(Flatten(movie.get(), saved), nullptr);
    EXPECT_EQ(GetMoviesError(), couldNotResolveDataRef);
    EXPECT_EQ(ReadAll(saved), Bytes(64, 3));
    // media.dat was removed above. Nothing else, including any partial output, remains besides
    // flat.mov and the source.
    EXPECT_EQ(Files(), (std::vector<std::string>{"flat.mov", "source.mov"}));
}

TEST_F(MovieSaveAs, OnlyTheFlagsAndPathsOfTheSavesAreTaken) {
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(EditedMovieWithTimecode()).movie, movie.out()), noErr);
    Handle ref = nullptr;
    OSType type = 0;
    // Relative paths and the empty path are refused outright.
    for (const char* path : {"relative.mov", ""}) {
        EXPECT_EQ(QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &ref, &type), paramErr) << path;
    }
    EXPECT_EQ(QTNewDataReferenceFromFullPathCFString(Path("x.mov"), 2, 0, &ref, &type), paramErr);
    ASSERT_EQ(QTNewDataReferenceFromFullPathCFString(Path("x.mov"), kQTPOSIXPathStyle, 0, &ref, &type), noErr);
    DataHandler storage = nullptr;
    // Without createMovieFileDeleteCurFile, or with an unknown extra bit set, both creating
    // storage and flattening are refused.
    for (int32_t flags : {0, createMovieFileDontCreateResFile, createMovieFileDeleteCurFile | 2}) {
        EXPECT_EQ(CreateMovieStorage(ref, type, 0, smSystemScript, flags, &storage, nullptr), paramErr) << flags;
        EXPECT_EQ(FlattenMovieDataToDataRef(movie.get(), 0x41, ref, type, 0, smSystemScript, flags), nullptr) << flags;
    }
    // Each of these flatten flag sets is refused with paramErr even when the create flags are
    // accepted.
    for (int32_t flags : {0, 1, 0x40, 0x43}) {
        EXPECT_EQ(FlattenMovieDataToDataRef(movie.get(), flags, ref, type, 0, smSystemScript, createMovieFileDeleteCurFile),
                  nullptr)
            << flags;
        EXPECT_EQ(GetMoviesError(), paramErr);
    }
    // In place and as a reference are different storages.
    ASSERT_EQ(CreateMovieStorage(ref, type, 0, smSystemScript, createMovieFileDeleteCurFile, &storage, nullptr), noErr);
    // Storage made for a reference save cannot be used to update a movie in place.
    EXPECT_EQ(UpdateMovieInStorage(movie.get(), storage), paramErr);
    EXPECT_EQ(CloseMovieStorage(storage), noErr);
    DisposeHandle(ref);
    // Storage closed without any movie added leaves no file behind, and neither does any refused
    // call.
    EXPECT_TRUE(Files().empty());
}

}  // namespace
