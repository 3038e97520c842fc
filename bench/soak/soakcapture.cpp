/*
 * Records the simulated card's 1080i29.97 'v210' input through a digitizer component into a movie
 * file, then reads the file back to check it. The calls go in order: Start opens and sets up the
 * digitizer and creates the movie, its storage and its video media. Poll is called repeatedly to
 * take finished frames. Finish, which calls StopRecording itself, saves the movie with a timecode
 * track, and Check reopens the file. Each frame is held back in held_ until the next one arrives,
 * so that its duration can cover any frames dropped between. numbers_ records each added frame's
 * number counted from the first, and every later step, the checks included, is computed from it.
 */
#include "soakcapture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "base/byteorder.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/model/movies.h"
#include "quicktime/time/timecode.h"
#include "quicktime/movies/timecodemedia.h"

namespace soak {

namespace {

using namespace QYX::VDO;

// The picture size, used for the digitizer's bounds and, shifted into 16.16 fixed point, for the
// track's dimensions.
constexpr int16_t kWidth = 1920, kHeight = 1080;
// Frame requests the digitizer holds ahead of the frames handed out.
constexpr int kRequestsAhead = 6;
// Passed with kVDCaptureStateChangingSelect, the first in Start and the second in StopRecording.
constexpr uint32_t kStartForRecord = 0x09, kStopForRecord = 0x0A;

// Seconds on the steady clock; only differences between two calls mean anything, and they are
// unaffected by wall-clock changes.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// What a command prints on its standard output; its error output goes to `errors`.
std::string Output(const std::string& command, const std::string& errorsPath, std::string* errors) {
    std::string text;
    // The shell redirects the command's error output into errorsPath; if popen fails, the returned
    // text stays empty.
    if (FILE* pipe = ::popen((command + " 2>" + errorsPath).c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    // Read only after pclose, so the command has finished writing its errors.
    std::ifstream said(errorsPath);
    errors->assign(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
    std::remove(errorsPath.c_str());
    return text;
}

}  // namespace

CaptureRun::CaptureRun(muxersim::SimMuxer& muxer, std::string path) : muxer_(muxer), path_(std::move(path)) {}

// Each release is guarded because Start can stop partway; StopRecording and Finish null
// digitizer_, storage_ and movie_ after closing them, so nothing is closed twice.
CaptureRun::~CaptureRun() {
    if (digitizer_) CloseComponent(digitizer_);
    if (timeBase_) DisposeTimeBase(timeBase_);
    if (storage_) CloseMovieStorage(storage_);
    if (movie_) DisposeMovie(movie_);
    DisposeHandle(dataRef_);
    DisposeHandle(reinterpret_cast<Handle>(description_));
}

// Keeps only the first failure, so later ones that follow from it don't hide the cause; returns
// false so callers can write return Fail(...).
bool CaptureRun::Fail(const std::string& what) {
    if (figures_.failure.empty()) figures_.failure = what;
    return false;
}

bool CaptureRun::Start() {
    const Brisa::DigitizerComponents components = Brisa::RegisterDigitizer();
    if (OpenAComponent(components.v210, &digitizer_) != noErr) return Fail("the 'v210' digitizer did not open");
    int16_t last = -1;
    // The reply is the highest input index, hence i <= last below; if the call leaves it at -1 no
    // input is tried and the failure lists no names.
    CallComponent(digitizer_, kVDGetNumberOfInputsSelect, &last);
    int16_t chosen = -1;
    for (int16_t i = 0; i <= last && chosen < 0; ++i) {
        Str255 name;
        if (CallComponent(digitizer_, kVDGetInputNameSelect, int32_t{i}, name) != noErr) continue;
        // Str255 is a Pascal string: byte 0 holds the length and the characters follow. The first
        // input whose name contains 1080i29.97 is chosen, and the loop stops there.
        if (std::string(reinterpret_cast<char*>(name + 1), name[0]).find("1080i29.97") != std::string::npos) chosen = i;
    }
    // A second pass gathers every input's name so the failure message shows what was offered
    // instead.
    if (chosen < 0) {
        std::string names;
        for (int16_t i = 0; i <= last; ++i) {
            Str255 name;
            if (CallComponent(digitizer_, kVDGetInputNameSelect, int32_t{i}, name) == noErr) {
                names += " \"" + std::string(reinterpret_cast<char*>(name + 1), name[0]) + "\"";
            }
        }
        return Fail("the digitizer has no 1080i29.97 input, only" + names);
    }
    timeBase_ = NewTimeBase();
    // QuickDraw order top, left, bottom, right: {0, 0, 1080, 1920}.
    Rect bounds{0, 0, kHeight, kWidth};
    if (CallComponent(digitizer_, kVDSetInputSelect, chosen) != noErr ||
        CallComponent(digitizer_, kVDSetCompressionSelect, OSType{'v210'}, int16_t{24}, &bounds, 0x200u, 0u, 0) != noErr ||
        CallComponent(digitizer_, kVDSetTimeBaseSelect, timeBase_) != noErr) {
        return Fail("the digitizer refused the 1080i29.97 'v210' capture");
    }
    // An empty handle that the digitizer fills with the image description; AddHeld passes it as
    // each sample's description.
    description_ = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    CallComponent(digitizer_, kVDGetImageDescriptionSelect, description_);

    if (CallComponent(digitizer_, kVDSetCompressionOnOffSelect, true) != noErr ||
        CallComponent(digitizer_, kVDCaptureStateChangingSelect, kStartForRecord) != noErr) {
        return Fail("recording did not start");
    }
    // Queues six frame requests; Poll issues one more for each frame it takes, so six stay
    // outstanding.
    for (int i = 0; i < kRequestsAhead; ++i) CallComponent(digitizer_, kVDCompressOneFrameAsyncSelect);

    // The movie's file is made while the digitizer runs, as a program that records what it shows makes it;
    // the video media writes into it. Frames the digitizer drops meanwhile are counted as dropped.
    if (QTNewDataReferenceFromFullPathCFString(path_, kQTPOSIXPathStyle, 0, &dataRef_, &dataRefType_) != noErr ||
        CreateMovieStorage(dataRef_, dataRefType_, 'TVOD', smSystemScript, createMovieFileDeleteCurFile, &storage_,
                           &movie_) != noErr) {
        return Fail("cannot make the movie file " + path_ + ": error " + std::to_string(GetMoviesError()));
    }
    // Track dimensions in 16.16 fixed point, for example 1920 << 16.
    track_ = NewMovieTrack(movie_, kWidth << 16, kHeight << 16, 0);
    // The video media writes into the same data reference as the movie storage, at the kMovieScale
    // time scale.
    media_ = NewTrackMedia(track_, VideoMediaType, kMovieScale, dataRef_, dataRefType_);
    if (!media_) return Fail("no media writing into the movie file");
    // Set only once everything above succeeded; Poll takes frames only while it is true.
    recording_ = true;
    return true;
}

// Elapsed time since the first frame, in frame durations, rounded to nearest by doubling, adding 1
// and halving: 1.4 frames gives 2.8 → 2 → 3 → 1, and 2.6 frames gives 5.2 → 5 → 6 → 3. The max
// guards against a zero scale.
uint32_t CaptureRun::FrameNumberAt(const TimeRecord& time) {
    const int64_t value = time.value.value();
    const int64_t scale = std::max<int64_t>(time.scale, 1);
    // Frames of 1001/30000 s since the first, rounded.
    const int64_t frames = ((value - firstTime_) * kMovieScale * 2 / (scale * kFrameDuration) + 1) / 2;
    return static_cast<uint32_t>(frames);
}

bool CaptureRun::AddHeld(uint32_t frames) {
    const double began = Now();
    // The sample's duration is frames × kFrameDuration, so a frame followed by two dropped ones
    // lasts 3 frames and the next sample starts at its own input time.
    const OSErr err = AddMediaSample2(media_, reinterpret_cast<const uint8_t*>(held_), uint64_t(heldSize_),
                                      int64_t(frames) * kFrameDuration, 0,
                                      reinterpret_cast<SampleDescriptionHandle>(description_), 1, 0, nullptr);
    // The buffer goes back to the digitizer whether or not the add succeeded.
    CallComponent(digitizer_, kVDReleaseCompressBufferSelect, held_);
    held_ = nullptr;
    // The timing covers the add and the buffer's release; more than 0.1 s counts as a slow add.
    lastSeconds_ = Now();
    figures_.slowestAddMs = std::max(figures_.slowestAddMs, (lastSeconds_ - began) * 1000);
    if (lastSeconds_ - began > 0.1) ++figures_.slowAdds;
    if (err != noErr) {
        // The disk is full or failing: the capture stops, and the file keeps what was written.
        TakeLosses();
        // Numbers the frame by how many remain added after TakeLosses trimmed the lost ones.
        Fail("adding frame " + std::to_string(numbers_.size()) + " failed: error " + std::to_string(err));
        recording_ = false;
        return false;
    }
    // Appended only on success, so numbers_ stays in step with the media's samples.
    numbers_.push_back(heldNumber_);
    figures_.bytesWritten += uint64_t(heldSize_);
    return true;
}

void CaptureRun::Poll() {
    while (recording_) {
        uint8_t queued = 0;
        Ptr data = nullptr;
        int32_t size = 0;
        TimeRecord time;
        // Stops when the digitizer reports an error or has no frame ready; a later Poll resumes.
        if (CallComponent(digitizer_, kVDCompressDoneSelect, &queued, &data, &size, nullptr, &time) != noErr || !data) return;
        // Re-requests at once to keep six requests ahead.
        CallComponent(digitizer_, kVDCompressOneFrameAsyncSelect);
        // True only for the first frame handed out. Its time becomes frame 0, and up to the
        // Muxer's latest 16 captured frames are kept so Finish can tell, by picture, which input
        // frame it was.
        if (!held_ && numbers_.empty()) {
            startSeconds_ = Now();
            firstTime_ = time.value.value();
            const std::vector<muxersim::CapturedFrame> latest = muxer_.CapturedFrames();
            // With 10 frames all are kept; with 40, the last 16 are kept.
            const size_t from = latest.size() - std::min<size_t>(latest.size(), 16);
            candidates_.assign(latest.begin() + std::ptrdiff_t(from), latest.end());
        }
        const uint32_t n = FrameNumberAt(time);
        // The frame held back lasts until this one: over the frames dropped between.
        if (held_ && !AddHeld(n > heldNumber_ ? n - heldNumber_ : 1)) {
            // After a failed add the new frame's buffer is returned too, and polling ends; AddHeld
            // has cleared recording_.
            CallComponent(digitizer_, kVDReleaseCompressBufferSelect, data);
            return;
        }
        held_ = data;
        heldSize_ = size;
        heldNumber_ = n;
    }
}

void CaptureRun::StopRecording() {
    // The last frame lasts a frame: nothing follows it.
    if (held_) AddHeld(1);
    recording_ = false;
    // Null when Start could not open the digitizer or it was already stopped, so a second call
    // only resets recording_.
    if (!digitizer_) return;
    CallComponent(digitizer_, kVDCaptureStateChangingSelect, kStopForRecord);
    CallComponent(digitizer_, kVDSetCompressionOnOffSelect, false);
    CloseComponent(digitizer_);
    digitizer_ = nullptr;
}

void CaptureRun::TakeLosses() {
    quicktime::SampleWriter::Figures queue;
    // samplesLost is cumulative; only the rise since lostToTheDisk is new, and with no rise or no
    // figures nothing changes.
    if (!quicktime::MovieWriteQueueFigures(movie_, &queue) || queue.samplesLost <= figures_.lostToTheDisk) return;
    // The frames lost are the last ones added; every frame is as large as the others.
    const uint64_t lost = std::min<uint64_t>(queue.samplesLost - figures_.lostToTheDisk, numbers_.size());
    const uint64_t frameBytes = numbers_.empty() ? 0 : figures_.bytesWritten / numbers_.size();
    numbers_.resize(numbers_.size() - lost);
    figures_.bytesWritten -= std::min(figures_.bytesWritten, lost * frameBytes);
    figures_.lostToTheDisk = queue.samplesLost;
    figures_.lostError = queue.lostTo;
}

OSErr CaptureRun::AddTimecodeTrack(uint32_t firstFrame) {
    const Track track = NewMovieTrack(movie_, kWidth << 16, 20 << 16, 0);
    const Media media = track ? NewTrackMedia(track, TimeCodeMediaType, kMovieScale, nullptr, 0) : nullptr;
    if (!media) return GetMoviesError();
    // Disabled so the timecode track is not shown.
    SetTrackEnabled(track, false);
    const Handle description = NewHandleClear(sizeof(TimeCodeDescription));
    const Handle sample = NewHandle(4);
    auto& tc = *reinterpret_cast<TimeCodeDescription*>(*description);
    tc.descSize = sizeof(TimeCodeDescription);
    tc.dataFormat = TimeCodeMediaType;
    // Drop-frame timecode wrapping at 24 hours, 30 frames a second nominal at the video's frame
    // duration.
    tc.timeCodeDef.flags = tcDropFrame | tc24HourMax;
    tc.timeCodeDef.fTimeScale = kMovieScale;
    tc.timeCodeDef.frameDuration = kFrameDuration;
    tc.timeCodeDef.numFrames = 30;
    // The single 4-byte sample holds the starting frame number, big-endian.
    store_be32(*sample, firstFrame);
    // The one sample spans the whole video media, so the timecode covers every frame.
    const TimeValue duration = GetMediaDuration(media_);
    OSErr err = AddMediaSample(media, sample, 0, 4, duration, reinterpret_cast<SampleDescriptionHandle>(description), 1,
                               0, nullptr);
    DisposeHandle(sample);
    DisposeHandle(description);
    if (err == noErr) err = InsertMediaIntoTrack(track, 0, 0, duration, fixed1);
    // Links the video track to the timecode track; errors from the add or insert skip the later
    // steps.
    if (err == noErr) err = AddTrackReference(track_, track, TimeCodeMediaType, nullptr);
    return err;
}

void CaptureRun::Finish(SignalFrames& frames) {
    StopRecording();
    if (!movie_ || numbers_.empty()) {
        Fail("no frame was captured");
        return;
    }
    figures_.captured = numbers_.size();
    figures_.seconds = lastSeconds_ - startSeconds_;
    quicktime::MovieWriteQueueFigures(movie_, &figures_.queue);
    const Handle first = NewHandle(0);
    int32_t size = 0;
    // Reads the sample at media time 0 and matches its bytes against each candidate's drawn
    // picture; with no match, firstNumber_ stays 0.
    if (GetMediaSample(media_, first, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) == noErr) {
        for (const muxersim::CapturedFrame& candidate : candidates_) {
            const std::vector<uint8_t>& sent = frames.Draw(candidate.frameNumber);
            if (size_t(size) == sent.size() && std::memcmp(*first, sent.data(), sent.size()) == 0) {
                firstNumber_ = candidate.frameNumber;
                firstDroppedBefore_ = candidate.droppedBefore;
                break;
            }
        }
    }
    DisposeHandle(first);
    // The Muxer's drops up to the last frame, which it lent moments ago.
    const uint32_t lastNumber = firstNumber_ + numbers_.back();
    for (const muxersim::CapturedFrame& lent : muxer_.CapturedFrames()) {
        // The difference of the Muxer's running drop counts, for example 12 before the last frame
        // minus 5 before the first gives 7.
        if (lent.frameNumber == lastNumber) figures_.muxerDropped = lent.droppedBefore - firstDroppedBefore_;
    }
    // The whole media goes into the track before the save.
    OSErr err = InsertMediaIntoTrack(track_, 0, 0, GetMediaDuration(media_), fixed1);
    // The timecode runs from the first frame's as the input stamps it: the input counts from frame 0.
    if (err == noErr) err = AddTimecodeTrack(firstNumber_);
    if (err == noErr) err = AddMovieToStorage(movie_, storage_);
    // On a disk-full or I/O error the lost frames are trimmed and the save is tried once more.
    if (err == dskFulErr || err == ioErr) {
        // A write that failed after its frames' adds is answered by the save, which saves nothing; the
        // next one saves the frames before it.
        TakeLosses();
        figures_.captured = numbers_.size();
        err = AddMovieToStorage(movie_, storage_);
    }
    if (err != noErr) Fail("the movie was not added to its file: error " + std::to_string(err));
    // Storage and movie are closed even after an error, and nulled so the destructor skips them.
    CloseMovieStorage(storage_);
    storage_ = nullptr;
    DisposeMovie(movie_);
    movie_ = nullptr;
}

bool CaptureRun::Check(SignalFrames& frames, std::string* probe) {
    int16_t refNum = 0;
    Movie movie = nullptr;
    if (OpenMovieFile(path_, &refNum, fsRdPerm) != noErr || NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr) != noErr) {
        CloseMovieFile(refNum);
        Fail("the captured movie does not open: " + GetMovieFileProblem());
        // Returns true because the result reports only ffprobe's error output; the open failure is
        // recorded in the figures.
        return true;
    }
    CloseMovieFile(refNum);
    const Media media = GetTrackMedia(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType));
    const Handle data = NewHandle(0);
    uint32_t previous = 0;
    // A negative sample count is treated as none.
    const size_t samples = size_t(std::max<int32_t>(GetMediaSampleCount(media), 0));
    for (size_t i = 0; i < numbers_.size(); ++i) {
        const uint32_t n = numbers_[i];
        if (i > 0) {
            if (n == previous) ++figures_.doubled;
            if (n < previous) ++figures_.outOfOrder;
        }
        previous = n;
        TimeValue at = 0;
        // Sample numbers are 1-based, so entry i is sample i + 1.
        if (i < samples) SampleNumToMediaTime(media, int32_t(i + 1), &at, nullptr);
        // Each frame at the time the input gave it, gaps and all.
        if (i >= samples || at != TimeValue(n) * kFrameDuration) ++figures_.mistimed;
        int32_t size = 0;
        if (i >= samples ||
            GetMediaSample(media, data, 0, &size, at, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) != noErr) {
            continue;
        }
        // The input frame this entry should show, counted from the matched first frame.
        const std::vector<uint8_t>& sent = frames.Draw(firstNumber_ + n);
        if (size_t(size) == sent.size() && std::memcmp(*data, sent.data(), sent.size()) == 0) ++figures_.checkedEqual;
    }
    DisposeHandle(data);
    DisposeMovie(movie);
    // Numbers run from the first frame's; those missing between the first and the last were lost.
    const uint32_t lastNumber = *std::max_element(numbers_.begin(), numbers_.end());
    // Numbering starts at 0, so {0, 1, 3, 4} gives expected 5 and dropped 1.
    figures_.expected = uint64_t(lastNumber) + 1;
    std::vector<bool> seen(figures_.expected, false);
    for (uint32_t n : numbers_) seen[n] = true;
    figures_.dropped = uint64_t(std::count(seen.begin(), seen.end(), false));

    // Without ffprobe, probe is left untouched and the check passes.
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) return true;
    std::string errors;
    *probe = Output("ffprobe -v error -count_packets -show_entries "
                    "stream=codec_tag_string,r_frame_rate,nb_read_packets:stream_tags=timecode -of compact=p=0 " +
                        path_,
                    path_ + ".ffprobe", &errors);
    // The frames the video's presentation times skip, as ffprobe reads them.
    std::string timesErrors;
    // One presentation time per line, for each video packet.
    const std::string times = Output("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 " + path_,
                                     path_ + ".ffprobe", &timesErrors);
    uint64_t skipped = 0;
    int64_t before = -1;
    for (size_t at = 0; at < times.size();) {
        const size_t end = std::min(times.find('\n', at), times.size());
        const int64_t pts = std::atoll(times.substr(at, end - at).c_str());
        // A gap of 3 frame durations between neighbouring times means 2 frames are skipped.
        if (before >= 0 && pts > before + kFrameDuration) skipped += uint64_t((pts - before) / kFrameDuration - 1);
        before = pts;
        at = end + 1;
    }
    *probe += "presentation times skip " + std::to_string(skipped) + " frame(s)\n";
    // True only when neither ffprobe run wrote to its error output.
    return errors.empty() && timesErrors.empty();
}

}  // namespace soak
