// Reading movies: structure, descriptions, samples and the stored selection.
#include <gtest/gtest.h>

#include <filesystem>

#include "movietestsupport.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/time/timecode.h"
#include "quicktime/movies/timecodemedia.h"

using namespace moviefixture;
using namespace movietest;

namespace {

// Stored as the timecode track's only sample and read back by TCGetTimeCodeAtTime in the external
// reference test.
constexpr uint32_t kOneHourDropFrame = 107892;  // 01:00:00;00 at 29.97 drop frame

// '2vuy' 720x486 at time scale 2997, ten samples of 100, with a drop-frame
// timecode track from 01:00:00;00 that the video track references.
MovieRecipe TwoVuyMovie() {
    MovieRecipe recipe;
    recipe.timeScale = 2997;
    TrackSpec video;
    video.trackId = 1;
    video.width = 720;
    video.height = 486;
    video.timeScale = 2997;
    // The description carries a 'colr' extension and a 'gama' extension; their atom sizes, 18 and
    // 12 bytes, are added to the 86-byte base description checked in the structure test.
    video.descriptions = {StoredVideoDescription('2vuy', 720, 486, Join({ColrNclc(1, 1, 1), Gama(0x00023333)}), 24, "Component Y'CbCr 8-bit 4:2:2")};
    video.durations.assign(10, 100);
    // Ten samples of 64 bytes; their contents are compared byte for byte in the reading tests.
    video.samples = NumberedSamples(10, 64, 0x10);
    // The video track refers to track 2 as its timecode.
    video.references = {{'tmcd', {2}}};
    TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = 2;
    timecode.timeScale = 2997;
    // A scale of 2997 with frames of 100 gives 29.97 frames a second, counted as 30 with drop
    // frame and wrapping at 24 hours.
    timecode.descriptions = {StoredTimecodeDescription(tcDropFrame | tc24HourMax, 2997, 100, 30)};
    // A single timecode sample covering the movie's whole duration of 1000.
    timecode.durations = {1000};
    timecode.samples = {FrameCounter(kOneHourDropFrame)};
    recipe.tracks = {video, timecode};
    return recipe;
}

TEST(MovieReading, TwoVuyMovieStructureAndDescription) {
    ScopedMovie movie;
    // GetMovieFileProblem is printed only when opening fails, to show why.
    ASSERT_EQ(OpenFromMemory(BuildMovie(TwoVuyMovie()).movie, movie.out()), noErr) << GetMovieFileProblem();
    EXPECT_EQ(GetMovieTrackCount(movie.get()), 2);
    EXPECT_EQ(GetMovieTimeScale(movie.get()), 2997);
    EXPECT_EQ(GetMovieDuration(movie.get()), 1000);
    Rect box;
    GetMovieBox(movie.get(), &box);
    // Rect fields are top, left, bottom, right, so the box is 720 wide and 486 high.
    EXPECT_EQ(box, (Rect{0, 0, 486, 720}));

    const Media media = MediaOfType(movie.get(), VideoMediaType);
    ASSERT_NE(media, nullptr);
    OSType type = 0;
    Str255 name;
    GetMediaHandlerDescription(media, &type, name, nullptr);
    EXPECT_EQ(type, VideoMediaType);
    // The handler name is a Pascal string: a length byte, then that many characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Fixture Handler");
    EXPECT_EQ(GetMediaSampleCount(media), 10);
    EXPECT_EQ(GetMediaTimeScale(media), 2997);
    EXPECT_EQ(GetMediaDuration(media), 1000);

    ScopedHandle desc;
    // Description index 1 is the first; this call's error comes back through GetMoviesError rather
    // than a return value.
    GetMediaSampleDescription(media, 1, desc.as<SampleDescription>());
    ASSERT_EQ(GetMoviesError(), noErr);
    const auto image = desc.as<ImageDescription>();
    EXPECT_EQ((*image)->cType, '2vuy');
    EXPECT_EQ((*image)->width, 720);
    EXPECT_EQ((*image)->height, 486);
    EXPECT_EQ((*image)->depth, 24);
    EXPECT_EQ((*image)->hRes, 72 << 16);
    // 86 bytes of base description, plus 18 for the 'colr' atom (8 of header, 10 of payload) and
    // 12 for 'gama' (8 and 4).
    EXPECT_EQ((*image)->idSize, 86 + 18 + 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*image)->name + 1), (*image)->name[0]), "Component Y'CbCr 8-bit 4:2:2");
    int32_t count = 0;
    EXPECT_EQ(CountImageDescriptionExtensionType(image, 'colr', &count), noErr);
    EXPECT_EQ(count, 1);
    Handle colr = nullptr;
    ASSERT_EQ(GetImageDescriptionExtension(image, &colr, 'colr', 1), noErr);
    // The payload without its atom header: the 'nclc' tag and three 16-bit values, of which those
    // at offsets 4 and 8 are checked.
    ASSERT_EQ(GetHandleSize(colr), 10);
    EXPECT_EQ(load_be32(*colr), 'nclc');
    EXPECT_EQ(load_be16(*colr + 4), 1);
    EXPECT_EQ(load_be16(*colr + 8), 1);
    // The extension handle belongs to the caller, so the test disposes of it.
    DisposeHandle(colr);
    Handle gama = nullptr;
    ASSERT_EQ(GetImageDescriptionExtension(image, &gama, 'gama', 1), noErr);
    // The gamma payload comes back as the same 32-bit value passed to Gama.
    EXPECT_EQ(load_be32(*gama), 0x00023333u);
    DisposeHandle(gama);
}

TEST(MovieReading, SamplesReadWholeWithTimeDurationAndFlags) {
    MovieRecipe recipe = TwoVuyMovie();
    // Samples 1 and 6, counted from 1, are the only sync samples, so indexes 0 and 5 have no flags
    // and every other sample is marked mediaSampleNotSync.
    recipe.tracks[0].syncSamples = std::vector<uint32_t>{1, 6};
    const std::vector<Bytes> samples = recipe.tracks[0].samples;
    // Both layouts, with the movie atom placed first or not, must read the same.
    for (bool moovFirst : {false, true}) {
        recipe.moovFirst = moovFirst;
        ScopedMovie movie;
        ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
        const Media media = MediaOfType(movie.get(), VideoMediaType);
        // Any time inside a sample returns that whole sample: 99 gives sample 0 at 0, 100 gives
        // sample 1, 550 gives sample 5 at 500 and 999 gives the last at 900.
        for (TimeValue t : {0, 99, 100, 550, 999}) {
            ScopedHandle data;
            int32_t size = 0, index = 0, count = 0;
            TimeValue start = -1, duration = -1;
            int16_t flags = -1;
            // A size limit of 0 sets no limit; the description index comes back as 1 and exactly
            // one sample is returned.
            ASSERT_EQ(GetMediaSample(media, data.get(), 0, &size, t, &start, &duration, nullptr, &index, 1, &count, &flags),
                      noErr);
            const size_t n = static_cast<size_t>(t / 100);
            EXPECT_EQ(start, TimeValue(n * 100)) << t;
            EXPECT_EQ(duration, 100);
            EXPECT_EQ(index, 1);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(flags, (n == 0 || n == 5) ? 0 : mediaSampleNotSync) << t;
            ASSERT_EQ(size, 64);
            EXPECT_EQ(Bytes(*data.get(), *data.get() + size), samples[n]) << t;
        }
        ScopedHandle data;
        // 1000 is the movie's end, past every sample, so it is invalidTime.
        EXPECT_EQ(GetMediaSample(media, data.get(), 0, nullptr, 1000, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                  invalidTime);
        // A limit of 10 bytes is below the 64-byte sample, so the read is refused with paramErr.
        EXPECT_EQ(GetMediaSample(media, data.get(), 10, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                  paramErr);
    }
}

TEST(MovieReading, DescriptionOnlyGivesDescriptionWithoutReadingData) {
    MovieRecipe recipe = TwoVuyMovie();
    // The media data is named in a file that does not exist, so any read of sample bytes would
    // fail.
    recipe.tracks[0].dataRefs = {UrlRef("file:///nonexistent/elsewhere.mov")};
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
    ScopedHandle desc;
    TimeValue start = -1;
    // With no data handle but a description handle, the call answers the sample's start and
    // description without reading the data reference.
    EXPECT_EQ(GetMediaSample(MediaOfType(movie.get(), VideoMediaType), nullptr, 0, nullptr, 0, &start, nullptr,
                             desc.as<SampleDescription>(), nullptr, 1, nullptr, nullptr),
              noErr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ((*desc.as<ImageDescription>())->width, 720);
}

TEST(MovieReading, UnequalSampleDurations) {
    struct Case {
        std::vector<uint32_t> durations;
        std::vector<TimeValue> starts;
    };
    // Each case lists sample durations and the start times they imply: 200, 100, 100, 100 start at
    // 0, 200, 300 and 400.
    const Case cases[] = {
        {{200, 100, 100, 100}, {0, 200, 300, 400}},
        {{10, 20}, {0, 10}},
        {{5}, {0}},
    };
    for (const Case& c : cases) {
        MovieRecipe recipe;
        TrackSpec video;
        video.width = 16;
        video.height = 16;
        video.descriptions = {StoredVideoDescription('2vuy', 16, 16)};
        video.durations = c.durations;
        // One 8-byte sample per duration.
        video.samples = NumberedSamples(c.durations.size(), 8, 1);
        recipe.tracks = {video};
        ScopedMovie movie;
        ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();
        const Media media = MediaOfType(movie.get(), VideoMediaType);
        std::vector<TimeValue> starts;
        TimeValue t = 0, duration = 0;
        // nextTimeEdgeOK lets time 0 itself count as the first sample start; later calls without
        // it move past t, and t turns negative after the last sample, which ends the loop.
        GetMediaNextInterestingTime(media, nextTimeStep | nextTimeEdgeOK, 0, fixed1, &t, &duration);
        while (t >= 0) {
            // Checked before the push, so starts.size() is the index of the sample that begins at
            // t.
            EXPECT_EQ(duration, TimeValue(c.durations[starts.size()]));
            starts.push_back(t);
            GetMediaNextInterestingTime(media, nextTimeStep, t, fixed1, &t, &duration);
        }
        EXPECT_EQ(starts, c.starts);
        for (size_t i = 0; i < c.starts.size(); ++i) {
            TimeValue start = -1, sampleDuration = -1;
            // Asking for the last unit of each sample, such as 199 for the first case's first
            // sample, must still return that sample's start and full duration.
            ASSERT_EQ(GetMediaSample(media, nullptr, 0, nullptr, c.starts[i] + TimeValue(c.durations[i]) - 1, &start,
                                     &sampleDuration, nullptr, nullptr, 1, nullptr, nullptr),
                      noErr);
            EXPECT_EQ(start, c.starts[i]);
            EXPECT_EQ(sampleDuration, TimeValue(c.durations[i]));
        }
    }
}

// A stereo 16-bit 'twos' track with one media unit per frame, so its time scale is the sample rate
// and each 4-byte sample is one frame; chunks hold half a second of frames, and frame n begins
// with the byte id + n, as the sound test checks at frame 30000.
TrackSpec SoundTrack(uint32_t id, uint32_t rate, uint32_t frames, uint16_t version = 0) {
    TrackSpec sound;
    sound.mediaType = 'soun';
    sound.trackId = id;
    sound.timeScale = rate;
    sound.descriptions = {StoredSoundDescription('twos', 2, 16, rate << 16, version)};
    sound.durations.assign(frames, 1);
    sound.samples = NumberedSamples(frames, 4, static_cast<uint8_t>(id));
    sound.fixedSampleSize = 4;
    sound.samplesPerChunk = rate / 2;
    return sound;
}

TEST(MovieReading, SoundRatesMpegTrackAndSelection) {
    MovieRecipe recipe;
    recipe.selectionTime = 120;
    recipe.selectionDuration = 240;
    TrackSpec mpeg;
    mpeg.mediaType = 'MPEG';
    mpeg.trackId = 3;
    mpeg.width = 352;
    mpeg.height = 240;
    // An 'MPEG' description entry of six zero bytes followed by a data reference index of 1.
    mpeg.descriptions = {Atom('MPEG', Fields().zeros(6).u16(1).take())};
    mpeg.durations = {600};
    mpeg.samples = {Bytes(100, 0x47)};
    // Sound at 44100 Hz with a version 0 description and at 48000 Hz with version 1, each one
    // second long, plus the MPEG track.
    recipe.tracks = {SoundTrack(1, 44100, 44100), SoundTrack(2, 48000, 48000, 1), mpeg};
    ScopedMovie movie;
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr) << GetMovieFileProblem();

    // Expected sample rates in 16.16 fixed form, indexed by sound track order.
    const uint32_t rates[] = {44100u << 16, 48000u << 16};
    for (int32_t i = 1; i <= 2; ++i) {
        const Media media = MediaOfType(movie.get(), SoundMediaType, i);
        ScopedHandle desc;
        GetMediaSampleDescription(media, 1, desc.as<SampleDescription>());
        ASSERT_EQ(GetMoviesError(), noErr);
        EXPECT_EQ((*desc.as<SoundDescription>())->sampleRate, rates[i - 1]);
        EXPECT_EQ((*desc.as<SoundDescription>())->numChannels, 2);
        EXPECT_EQ((*desc.as<SoundDescription>())->version, i - 1);
        // One second of frames, so the sample count equals the rate: 44100 and 48000.
        EXPECT_EQ(GetMediaSampleCount(media), TimeValue(rates[i - 1] >> 16));
        // A sample of sound is one frame of both channels.
        ScopedHandle data;
        int32_t size = 0;
        ASSERT_EQ(GetMediaSample(media, data.get(), 0, &size, 30000, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                  noErr);
        EXPECT_EQ(size, 4);
        // Frame 30000 of track i begins with the byte i + 30000 cut to 8 bits.
        EXPECT_EQ(static_cast<uint8_t>((*data.get())[0]), static_cast<uint8_t>(i + 30000));
    }

    const Media mpegMedia = MediaOfType(movie.get(), MPEGMediaType);
    ASSERT_NE(mpegMedia, nullptr);
    Boolean has = false;
    EXPECT_EQ(MediaHasCharacteristic(GetMediaHandler(mpegMedia), kCharacteristicIsAnMPEGTrack, &has), noErr);
    EXPECT_TRUE(has);
    // The first sound track is not reported as MPEG.
    EXPECT_EQ(MediaHasCharacteristic(GetMediaHandler(MediaOfType(movie.get(), SoundMediaType)), kCharacteristicIsAnMPEGTrack, &has), noErr);
    EXPECT_FALSE(has);
    Fixed rate = 0;
    Size rateSize = sizeof rate;
    // The MPEG handler does not answer 'orat'; any result other than noErr passes.
    EXPECT_NE(MediaGetPublicInfo(GetMediaHandler(mpegMedia), 'orat', &rate, &rateSize), noErr);

    TimeValue selection = 0, selectionDuration = 0;
    // The selection stored in the recipe is read back unchanged.
    GetMovieSelection(movie.get(), &selection, &selectionDuration);
    EXPECT_EQ(selection, 120);
    EXPECT_EQ(selectionDuration, 240);
}

TEST(MovieReading, ExternalDataReferencesAreReadWhenAsked) {
    testsupport::OutsideFolder folder;
    // The space in the name lets the URL form check that %20 decodes back into it.
    const std::string media = (folder.path() / "media file.dat").string();
    // An HFS-style path: a volume name followed by the POSIX path with each slash turned into a
    // colon.
    std::string hfsPath = "Disk" + media;
    for (char& c : hfsPath) {
        if (c == '/') c = ':';
    }
    // Five ways to name the same external file: an escaped file URL, an absolute path, a bare name
    // next to the movie file, and two alias forms.
    const DataRef refs[] = {UrlRef("file://" + std::string(folder.path()) + "/media%20file.dat"), UrlRef(media),
                            UrlRef("media file.dat"), AliasRef({{2, hfsPath}}), AliasRef({{0, "folder"}, {18, media}})};
    for (const DataRef& ref : refs) {
        MovieRecipe recipe = TwoVuyMovie();
        recipe.tracks[0].dataRefs = {ref};
        // BuildMovie gives the movie file and the external media bytes separately; both are
        // written into the same folder.
        const Built built = BuildMovie(recipe);
        const std::string moviePath = (folder.path() / "reference.mov").string();
        WriteFile(moviePath, built.movie);
        WriteFile(media, built.external);
        ScopedMovie movie;
        ASSERT_EQ(OpenFromPath(moviePath, movie.out()), noErr) << GetMovieFileProblem();
        const Media video = MediaOfType(movie.get(), VideoMediaType);
        ScopedHandle data;
        ASSERT_EQ(GetMediaSample(video, data.get(), 0, nullptr, 300, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                  noErr);
        // Time 300 falls in sample 3, with frames of 100.
        EXPECT_EQ(Bytes(*data.get(), *data.get() + 64), recipe.tracks[0].samples[3]);
        // Removing the media file after a successful read makes the next read fail, so the sample
        // bytes are not held from the earlier read.
        std::filesystem::remove(media);
        EXPECT_EQ(GetMediaSample(video, data.get(), 0, nullptr, 300, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                  couldNotResolveDataRef);
        // The timecode track's samples are still in the movie file.
        int32_t frame = 0;
        EXPECT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(MediaOfType(movie.get(), TimeCodeMediaType)), 0, &frame, nullptr, nullptr),
                  noErr);
        EXPECT_EQ(frame, int32_t(kOneHourDropFrame));
    }
}

TEST(MovieReading, MovieOpensWhileItsExternalFileIsMissing) {
    MovieRecipe recipe = TwoVuyMovie();
    // An absolute path to a file that does not exist.
    recipe.tracks[0].dataRefs = {UrlRef("/nonexistent/tarn/media.dat")};
    ScopedMovie movie;
    // Opening succeeds; the missing file is reported only when sample bytes are asked for.
    ASSERT_EQ(OpenFromMemory(BuildMovie(recipe).movie, movie.out()), noErr);
    ScopedHandle data;
    EXPECT_EQ(GetMediaSample(MediaOfType(movie.get(), VideoMediaType), data.get(), 0, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, 1, nullptr, nullptr),
              couldNotResolveDataRef);
}

TEST(MovieReading, StaleAndForeignReferencesAreRefused) {
    // A raw Movie rather than ScopedMovie, because the test disposes of it itself, twice.
    Movie movie = nullptr;
    ASSERT_EQ(OpenFromMemory(BuildMovie(TwoVuyMovie()).movie, &movie), noErr);
    const Track track = GetMovieIndTrack(movie, 1);
    const Media media = GetTrackMedia(track);
    const MediaHandler handler = GetMediaHandler(media);
    const Media tcMedia = MediaOfType(movie, TimeCodeMediaType);
    const MediaHandler tcHandler = GetMediaHandler(tcMedia);
    ASSERT_TRUE(track && media && handler && tcHandler);
    // A value of one kind is not taken for another.
    EXPECT_EQ(GetMovieTrackCount(reinterpret_cast<Movie>(track)), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(GetTrackMedia(reinterpret_cast<Track>(media)), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(GetMediaSampleCount(reinterpret_cast<Media>(handler)), 0);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    EXPECT_EQ(TCGetTimeCodeAtTime(handler, 0, nullptr, nullptr, nullptr), invalidMedia);  // not a timecode media

    // After disposal, the movie and every track, media and handler taken from it are refused, each
    // with the error of its own kind.
    DisposeMovie(movie);
    EXPECT_EQ(GetMovieTrackCount(movie), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(GetMovieDuration(movie), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(GetMovieIndTrack(movie, 1), nullptr);
    EXPECT_EQ(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType), nullptr);
    TimeValue t = 5, d = 5;
    // On the refused movie the out time is set to -1.
    GetMovieNextInterestingTime(movie, nextTimeStep, 0, nullptr, 0, fixed1, &t, &d);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
    EXPECT_EQ(t, -1);
    Rect box{1, 2, 3, 4};
    // A refused call leaves the box as the caller set it.
    GetMovieBox(movie, &box);
    EXPECT_EQ(box, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(GetTrackMedia(track), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(TrackTimeToMediaTime(0, track), -1);
    EXPECT_EQ(GetMoviesError(), invalidTrack);
    EXPECT_EQ(GetMediaHandler(media), nullptr);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    EXPECT_EQ(GetMediaTimeScale(media), 0);
    EXPECT_EQ(GetMediaDuration(media), 0);
    EXPECT_EQ(GetMediaSampleCount(media), 0);
    ScopedHandle data;
    EXPECT_EQ(GetMediaSample(media, data.get(), 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              invalidMedia);
    // The data handle stays at size 0 when the media is refused.
    EXPECT_EQ(GetHandleSize(data.get()), 0);
    GetMediaSampleDescription(media, 1, data.as<SampleDescription>());
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    EXPECT_EQ(GetHandleSize(data.get()), 0);
    // The type out-parameter keeps the caller's 'none'.
    OSType type = 'none';
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(type, OSType('none'));
    GetMediaNextInterestingTime(media, nextTimeStep, 0, fixed1, &t, &d);
    EXPECT_EQ(GetMoviesError(), invalidMedia);
    Boolean has = true;
    EXPECT_EQ(MediaHasCharacteristic(handler, VisualMediaCharacteristic, &has), invalidMedia);
    EXPECT_EQ(MediaGetPublicInfo(handler, 'orat', nullptr, nullptr), invalidMedia);
    int32_t frame = 0;
    TimeCodeDef def;
    TimeCodeRecord record;
    EXPECT_EQ(TCGetTimeCodeAtTime(tcHandler, 0, &frame, &def, &record), invalidMedia);
    EXPECT_EQ(TCFrameNumberToTimeCode(tcHandler, 0, &def, &record), invalidMedia);
    Str255 text;
    EXPECT_EQ(TCTimeCodeToString(tcHandler, &def, &record, text), invalidMedia);
    EXPECT_EQ(TCSetTimeCodeFlags(tcHandler, 0, tcdfShowTimeCode), invalidMedia);
    int32_t flags = 0;
    EXPECT_EQ(TCGetTimeCodeFlags(tcHandler, &flags), invalidMedia);
    DisposeMovie(movie);  // twice: refused, nothing freed twice
    EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST(MovieReading, OpeningByFileAndReferenceNumbers) {
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "movie.mov").string();
    WriteFile(path, BuildMovie(TwoVuyMovie()).movie);
    int16_t refNum = 0;
    // A missing file gives fnfErr and a folder gives ioErr.
    EXPECT_EQ(OpenMovieFile((folder.path() / "missing.mov").string(), &refNum, fsRdPerm), fnfErr);
    EXPECT_EQ(OpenMovieFile(folder.path().string(), &refNum, fsRdPerm), ioErr);  // a folder
    ASSERT_EQ(OpenMovieFile(path, &refNum, fsRdPerm), noErr);
    ScopedMovie movie;
    int16_t resId = 0;
    ASSERT_EQ(NewMovieFromFile(movie.out(), refNum, &resId, nullptr, 0, nullptr), noErr);
    EXPECT_EQ(resId, -1);
    EXPECT_EQ(CloseMovieFile(refNum), noErr);
    // A reference number can be closed once; the second close and any later use of it give
    // paramErr.
    EXPECT_EQ(CloseMovieFile(refNum), paramErr);
    Movie other = nullptr;
    EXPECT_EQ(NewMovieFromFile(&other, refNum, nullptr, nullptr, 0, nullptr), paramErr);
    // The movie keeps its own access to the file after the reference number is closed.
    ScopedHandle data;
    EXPECT_EQ(GetMediaSample(MediaOfType(movie.get(), VideoMediaType), data.get(), 0, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, 1, nullptr, nullptr),
              noErr);
}

}  // namespace
