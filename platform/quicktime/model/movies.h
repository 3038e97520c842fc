// Movies read from files, at the level of the platform's movie toolbox: a
// movie of tracks, each track's edit list mapping movie time onto one media,
// each media with its own time scale, samples, sample descriptions and data
// references.
//
// Movie, Track, Media and MediaHandler values are identifiers, never
// dereferenced and never reused: a call given a disposed or foreign one
// answers invalidMovie, invalidTrack or invalidMedia (GetMoviesError tells
// which) and touches nothing. Every call sets the error GetMoviesError
// answers on the calling thread.
//
//   files        OpenMovieFile and NewMovieFromFile open a movie by
//                reference: samples stay in their files and are read only
//                when asked for, so a missing external file fails the read,
//                not the open. NewMovieFromDataRef opens one from memory (a
//                handle data reference). A damaged file is refused with an
//                error; GetMovieFileProblem says what was wrong.
//   structure    track count, tracks by index and by media type, a track's
//                media and its handler, the handler's media type
//   media        time scale, duration, sample count, sample descriptions
//                (image descriptions with their header in host order and
//                their extensions as stored, sound and timecode descriptions
//                likewise), one sample's bytes, time and duration
//   time         movie time scale, duration, box and stored selection;
//                track time to media time through the edit list; the next
//                interesting time of a movie or a media
//   handlers     characteristics ('eyes' visual, 'mpeg' MPEG) and public
//                information (none is offered)
#pragma once

#include <cstdint>
#include <string>

#include "base/filepermissions.h"
#include "quicktime/components/components.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/types.h"

struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
// A media's handler, as the platform hands it out; its identifier is the
// movie layer's own, so the component manager refuses it as an instance.
using MediaHandler = ComponentInstance;

constexpr OSErr couldNotResolveDataRef = -2000;
constexpr OSErr invalidMedia = -2008;
constexpr OSErr invalidTrack = -2009;
constexpr OSErr invalidMovie = -2010;
// A data reference no longer names the file it named: saving in place is
// refused when the movie's file was replaced, or changed by another program.
constexpr OSErr invalidDataRef = -2012;
constexpr OSErr invalidTime = -2015;
constexpr OSErr badDataRefIndex = -2050;

constexpr OSType VideoMediaType = 'vide';
constexpr OSType SoundMediaType = 'soun';
constexpr OSType TimeCodeMediaType = 'tmcd';
constexpr OSType MPEGMediaType = 'MPEG';
constexpr OSType VisualMediaCharacteristic = 'eyes';
constexpr OSType kCharacteristicIsAnMPEGTrack = 'mpeg';

// Interesting-time flags: sample starts, and a start exactly at the given
// time counts.
constexpr int16_t nextTimeStep = 1;
constexpr int16_t nextTimeEdgeOK = 0x4000;
// GetMovieIndTrackType: match the track's media type.
constexpr int32_t movieTrackMediaType = 1;
// Sample flags: not a sync sample.
constexpr int16_t mediaSampleNotSync = 1;

// Data reference types: a handle holding the movie file's bytes.
constexpr OSType HandleDataHandlerSubType = 'hndl';

// The fields every sample description starts with, in host order; what a
// description holds after them depends on its media.
#pragma pack(push, 2)
struct SampleDescription {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
};

// A sound description's fixed fields in host order; what versions 1 and 2
// add, and any extensions, follow as stored.
struct SoundDescription {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revlevel;
    OSType vendor;
    int16_t numChannels;
    int16_t sampleSize;
    int16_t compressionID;
    int16_t packetSize;
    uint32_t sampleRate;  // 16.16, unsigned
};
#pragma pack(pop)
static_assert(sizeof(SampleDescription) == 16, "the stored common fields");
static_assert(sizeof(SoundDescription) == 36, "the stored version 0 sound description");

using SampleDescriptionPtr = SampleDescription*;
using SampleDescriptionHandle = SampleDescription**;
using SoundDescriptionHandle = SoundDescription**;

OSErr GetMoviesError();

// Files. The reference number names an open movie file until it is closed;
// the movie opened from it keeps its own access to the file.
OSErr OpenMovieFile(const std::string& path, int16_t* resRefNum, int8_t permission);
OSErr CloseMovieFile(int16_t resRefNum);
// resId, resName and dataRefWasChanged may be null; a movie comes from the
// data fork only, so resId answers the data fork's id (-1).
OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, StringPtr resName,
                       int16_t newMovieFlags, Boolean* dataRefWasChanged);
// dataRef holds one Handle, whose bytes are the movie file.
OSErr NewMovieFromDataRef(Movie* theMovie, int16_t flags, int16_t* id, Handle dataRef, OSType dataRefType);
void DisposeMovie(Movie theMovie);
// What made the last refused open refuse the file, or the last failed save
// fail (the system's reason when a call of the system's failed: "Read-only
// file system", "No space left on device"), for the log and the user.
std::string GetMovieFileProblem();
// What the last open on this thread did to make the file a movie, to tell
// the user: a capture cut short and read back from its journal ("recovered
// an interrupted capture: ..."; see capturerecovery.h), which a save in
// place makes whole. Empty for a movie opened as it was stored.
std::string GetMovieFileNotice();

// Structure. Indices count from 1; 0 answers with the error set.
int32_t GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, int32_t index);
Track GetMovieIndTrackType(Movie theMovie, int32_t index, OSType trackType, int32_t flags);
Media GetTrackMedia(Track theTrack);
MediaHandler GetMediaHandler(Media theMedia);
// mediaType, creatorName (a Pascal string) and creatorManufacturer may be null.
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                OSType* creatorManufacturer);

// Media.
TimeScale GetMediaTimeScale(Media theMedia);
TimeValue GetMediaDuration(Media theMedia);
int32_t GetMediaSampleCount(Media theMedia);
int32_t GetMediaSampleDescriptionCount(Media theMedia);
// Fills an existing handle (resized to fit) with description `index` (from 1).
void GetMediaSampleDescription(Media theMedia, int32_t index, SampleDescriptionHandle descH);
// The sample at media time `time`. With dataOut null only the description
// (when descH is given) and the sample's time, duration and flags are
// answered; otherwise dataOut is resized to the whole sample and filled.
// maxSizeToGrow other than 0 refuses a larger sample. One sample is read.
OSErr GetMediaSample(Media theMedia, Handle dataOut, int32_t maxSizeToGrow, int32_t* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle descH,
                     int32_t* sampleDescriptionIndex, int32_t maxNumberOfSamples, int32_t* numberOfSamples,
                     int16_t* sampleFlags);

// Time.
TimeScale GetMovieTimeScale(Movie theMovie);
TimeValue GetMovieDuration(Movie theMovie);
// The box is where the tracks' frames show: their size through the movie's
// matrix. Setting it changes the matrix (scale and offset) only, so it is no
// change to the movie.
void GetMovieBox(Movie theMovie, Rect* boxRect);
void SetMovieBox(Movie theMovie, const Rect* boxRect);
void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration);
// -1 inside an empty edit, before the first edit and from the end of the last.
TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack);
// With nextTimeStep: the start of the next sample shown after `time` (rate
// >= 0) or the last one before it (rate < 0), over the enabled tracks of
// the given media types or characteristics (none: every enabled track);
// nextTimeEdgeOK lets a start at `time` itself count. The answer's duration
// runs to that track's next start, cut at the end of its edit; -1 and 0
// when there is none.
void GetMovieNextInterestingTime(Movie theMovie, int16_t interestingTimeFlags, int16_t numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
void GetMediaNextInterestingTime(Media theMedia, int16_t interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// Sample `logicalSampleNum` (from 1): its start and duration in media time,
// read from the tables; -1 and 0 (invalidMedia, paramErr) when there is none.
void SampleNumToMediaTime(Media theMedia, int32_t logicalSampleNum, TimeValue* sampleTime, TimeValue* sampleDuration);

// The frames that the one enabled track of `mediaType` shows, counted from its
// edits and sample table rather than by stepping: the distinct frame starts
// nextTimeStep finds, and the sum of their durations. Several enabled tracks
// of the type interleave their frames: paramErr, and nothing counted.
struct MovieFrameTally {
    int64_t count = 0;
    int64_t duration = 0;
};
MovieFrameTally CountMovieFrames(Movie theMovie, OSType mediaType);

// Handlers.
ComponentResult MediaHasCharacteristic(MediaHandler mh, OSType characteristic, Boolean* hasIt);
ComponentResult MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr, Size* ioDataSize);
