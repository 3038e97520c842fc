/*
 * Drives one video output component for the movie player. The constructor finds and opens the
 * component and reads its list of display modes. StartVideoOutForMovie records the movie, its
 * controller and its window world, then StartVideoOut sends the movie's picture, sound, clock and
 * start timecode to the output, keeping the window as echo port. StopVideoOut undoes those steps
 * and resets the flags that record what the output offered, so the next start begins from nothing;
 * close also closes the component, and movieWillClose forgets a movie that is going away. Display
 * modes are 1-based indexes into m_modeList.
 */
#include "TarnTV/myvideoout.h"

#include <algorithm>
#include <new>

#include "TarnTV/bestdisplaymode.h"
#include "TarnTV/movieformat.h"
#include "base/fourcc.h"
#include "foundation/log.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/play/soundoutput.h"
#include "quicktime/movies/timecodemedia.h"
#include "quicktime/play/videooutput.h"
#include "videoout/videooutclient.h"

namespace {

// Returned by initVideoOut when no component matches the type, subtype and manufacturer.
constexpr OSErr kNotFound = -2005;
// With 300 mode atoms, std::min gives 255; m_numDisplayModes is then taken from how many records
// were actually read.
constexpr int kMaxReadModes = 255;  // the reader's count is one byte
// Length-prefixed client name, handed to QTVideoOutputSetClientName at every StartVideoOut.
constexpr unsigned char kClientName[] = "\x06TarnTV";

// Lets initVideoOut dispose of the mode-list container on every return, including each error
// return.
struct AtomContainerDisposer {
    void operator()(QTAtomContainerRecord* container) const { QTDisposeAtomContainer(container); }
};

// A Pascal string in a handle, bounded by the handle's size.
std::string PascalText(Handle h) {
    const Size size = GetHandleSize(h);
    // An empty handle has no length byte to read.
    if (size < 1) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(*h);
    // The length byte is clamped to the bytes that follow it: a 4-byte handle whose first byte
    // says 10 yields 3 characters.
    const size_t length = std::min<size_t>(bytes[0], static_cast<size_t>(size - 1));
    return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

}  // namespace

MyVideoOut::MyVideoOut(OSType type, OSType subType, OSType manufacturer, bool cardPresent)
    : m_compType(type), m_compSubType(subType), m_compMfgr(manufacturer) {
    // Zeroing the selection makes enabled() false, so StartVideoOutForMovie returns noErr and does
    // nothing. It returns kNoInstance instead only when no instance was opened.
    if (!cardPresent || initVideoOut() != noErr) {
        m_videoOutSelect = 0;
        m_numVideoOutDevices = 0;
    }
}

MyVideoOut::~MyVideoOut() { close(); }

std::string MyVideoOut::codesText() const {
    return FourCCText(m_compType) + "/" + FourCCText(m_compSubType) + "/" + FourCCText(m_compMfgr);
}

OSErr MyVideoOut::initVideoOut() {
    const ComponentDescription looking{m_compType, m_compSubType, m_compMfgr, 0, 0};
    // A null first argument starts the search at the first registered component; zero flags and
    // mask leave flags out of the match.
    m_videoOutComp = FindNextComponent(nullptr, &looking);
    if (!m_videoOutComp) {
        fnd::log(fnd::format("Error: could not find QuickTime VideoOut component %s\n", codesText().c_str()));
        return kNotFound;
    }
    OSErr err = OpenAComponent(m_videoOutComp, &m_videoOutInstance);
    if (err != noErr || !m_videoOutInstance) {
        fnd::log(fnd::format("Error: could not open instance of VideoOut component %s\n", codesText().c_str()));
        // If the open reports success but yields no instance, badComponentInstance is returned so
        // the constructor still treats it as failure.
        return err != noErr ? err : OSErr(badComponentInstance);
    }

    // A missing name is not fatal; m_componentName just stays empty.
    const quicktime::OwnedHandle<> name(NewHandle(0));
    if (name && GetComponentInfo(m_videoOutComp, nullptr, name.get(), nullptr, nullptr) == noErr)
        m_componentName = PascalText(name.get());

    QTAtomContainer list = nullptr;
    err = OSErr(QTVideoOutputGetDisplayModeList(m_videoOutInstance, &list));
    // Ownership is taken before err is checked, so a container returned together with an error is
    // still disposed.
    const std::unique_ptr<QTAtomContainerRecord, AtomContainerDisposer> owned(list);
    if (err != noErr || !list) {
        fnd::log(fnd::format("Error: could not get Display Mode List from VideoOut component %s\n",
                             codesText().c_str()));
        return err != noErr ? err : OSErr(cannotFindAtomErr);
    }
    const int count = QTCountChildrenOfType(list, kParentAtomIsContainer, 'qdmi');
    if (count <= 0) {
        fnd::log(fnd::format("Error: VideoOut component %s has only %d modes\n", codesText().c_str(), count));
        return -1;
    }
    try {
        // Longer lists are cut at the reader's limit; the count is what was read.
        m_modeList = tarntv::GetFirstLevelAtoms(list, static_cast<uint8_t>(std::min(count, kMaxReadModes)));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    // The mode count follows the records actually read, not the atom count.
    m_numDisplayModes = static_cast<int>(m_modeList.size());
    return noErr;
}

appkit::Size MyVideoOut::displaySize() const {
    // m_displayMode 0 means none is chosen; mode 3 reads m_modeList[2].
    if (m_displayMode < 1 || m_displayMode > m_numDisplayModes) return {};
    const tarntv::DisplayModeRecord& mode = m_modeList[static_cast<size_t>(m_displayMode - 1)];
    return {static_cast<float>(mode.width), static_cast<float>(mode.height)};
}

Fixed MyVideoOut::frameRate() const {
    if (m_displayMode < 1 || m_displayMode > m_numDisplayModes) return 0;
    return m_modeList[static_cast<size_t>(m_displayMode - 1)].refreshRate;
}

bool MyVideoOut::implements(int16_t selector) const {
    // False when no instance is open, so every optional call after close is skipped.
    return m_videoOutInstance && ComponentFunctionImplemented(m_videoOutInstance, selector) > 0;
}

OSErr MyVideoOut::StartVideoOutForMovie(Movie movie, MovieController controller, int mode) {
    if (!m_videoOutInstance) return kNoInstance;
    if (!enabled()) return noErr;
    // Documents hand output over by stopping before the next one starts; a
    // start while still in use would take the output's world for the window's.
    if (m_bVideoOutputInUse) StopVideoOut();
    m_movie = movie;
    m_controller = controller;
    // The window's world is saved before output takes over; StopVideoOut gives it back and
    // StartVideoOut uses it as the echo port.
    GetMovieGWorld(movie, &m_windowGWorld, nullptr);
    // A nonzero mode, such as the one MyPlayer::stopVideoOut saved from displayMode() at the last
    // stop, is reused as it is.
    m_displayMode = mode != 0 ? mode : ChooseBestDisplayModeForMovie(movie);
    return StartVideoOut();
}

int MyVideoOut::ChooseBestDisplayModeForMovie(Movie movie) {
    tarntv::MovieSpecs format;
    if (const OSErr err = tarntv::GetMovieSpecs(movie, &format); err != noErr) {
        fnd::log(fnd::format("Error %d getting Movie specs...?\n", err));
        // If the movie's format cannot be read, the first mode in the list is used.
        return 1;
    }
    return ChooseBestDisplayModeForFormat(format.codecType, format.width, format.height, format.frameRate);
}

int MyVideoOut::ChooseBestDisplayModeForImageDescription(ImageDescriptionHandle description, OSType codec,
                                                         Fixed fps) {
    // With no description, or one too short to read, only codec and frame rate count, and the size
    // is taken as 0×0.
    if (!description || GetHandleSize(reinterpret_cast<Handle>(description)) < Size(sizeof(ImageDescription)))
        return ChooseBestDisplayModeForFormat(codec, 0, 0, fps);
    const ImageDescription& image = **description;
    // A nonzero codec argument takes precedence over the description's own cType.
    return ChooseBestDisplayModeForFormat(codec != 0 ? codec : image.cType, image.width, image.height, fps);
}

int MyVideoOut::ChooseBestDisplayModeForFormat(OSType codec, int32_t width, int32_t height, Fixed fps) {
    return tarntv::ChooseBestDisplayModeForFormat(m_modeList, codec, width, height, fps);
}

uint32_t MyVideoOut::readSoundTracks() {
    // Sound tracks after the eighth are not recorded. The value returned is the highest
    // first-sample rate among recorded tracks: with tracks at 44100 and 48000 Hz it returns 48000
    // in 16.16 form.
    m_numAudioTracks = 0;
    uint32_t largest = 0;
    if (!m_movie) return largest;
    const quicktime::OwnedHandle<SampleDescription> description(
        reinterpret_cast<SampleDescriptionHandle>(NewHandle(0)));
    const int32_t tracks = GetMovieTrackCount(m_movie);
    for (int32_t i = 1; i <= tracks && m_numAudioTracks < kMaxAudioTracks; ++i) {
        const Media media = GetTrackMedia(GetMovieIndTrack(m_movie, i));
        OSType type = 0;
        GetMediaHandlerDescription(media, &type, nullptr, nullptr);
        if (type != SoundMediaType) continue;
        m_audioMediaHandler[m_numAudioTracks++] = GetMediaHandler(media);
        // Without a description handle, handlers are still recorded but the rate stays 0.
        if (!description) continue;
        GetMediaSampleDescription(media, 1, description.get());
        const Handle h = reinterpret_cast<Handle>(description.get());
        // The size check keeps sampleRate from being read past the end of a short description.
        if (GetMoviesError() == noErr && GetHandleSize(h) >= Size(sizeof(SoundDescription)))
            largest = std::max(largest, reinterpret_cast<const SoundDescription*>(*h)->sampleRate);
    }
    return largest;
}

OSErr MyVideoOut::setSoundRate(uint32_t trackRate) {
    SoundInfoList available;
    OSErr err = GetSoundOutputInfo(m_soundOutComponent, siSampleRateAvailable, &available);
    if (err != noErr) return err;
    // Takes ownership of the info handle so it is disposed on every return.
    const quicktime::OwnedHandle<> rates(available.infoHandle);
    const auto* list = rates ? reinterpret_cast<const UnsignedFixed*>(*rates) : nullptr;
    // The count is clamped to the entries the handle really holds.
    const int count = list ? std::min<int>(available.count, int(GetHandleSize(rates.get()) / sizeof(UnsignedFixed)))
                           : 0;
    // Nothing offered, nothing to set.
    if (count <= 0) return noErr;
    // If the track's rate is offered it is set; otherwise the last offered rate is. With 32000,
    // 44100 and 48000 offered, 44100 stays 44100 and 22050 becomes 48000.
    UnsignedFixed rate = list[count - 1];
    if (std::find(list, list + count, trackRate) != list + count) rate = trackRate;
    // The rate itself is passed in the pointer-sized argument.
    return SetSoundOutputInfo(m_soundOutComponent, siSampleRate,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(rate)));
}

OSErr MyVideoOut::StartVideoOut() {
    if (!m_videoOutInstance) return kNoInstance;
    QTVideoOutputSetClientName(m_videoOutInstance, kClientName);
    QTVideoOutputSetDisplayMode(m_videoOutInstance, m_displayMode);
    // Sound tracks are read before the output begins, so their rate is known once the sound output
    // is found.
    const uint32_t trackRate = readSoundTracks();

    if (const OSErr err = OSErr(QTVideoOutputBegin(m_videoOutInstance)); err != noErr) {
        fnd::log(fnd::format("QTVideoOutputBegin() returned error %d\n", err));
        return err;
    }
    // Set right after begin so that close() on a later failure runs StopVideoOut and ends the
    // output.
    m_bVideoOutputInUse = true;
    m_bCanDoEchoPort = implements(kQTVideoOutputSetEchoPortSelect);
    if (implements(kQTVideoOutputGetIndSoundOutputSelect))
        QTVideoOutputGetIndSoundOutput(m_videoOutInstance, 1, &m_soundOutComponent);
    if (m_soundOutComponent) {
        m_bHasSoundOutput = true;
        if (const OSErr err = setSoundRate(trackRate); err != noErr) {
            // close also closes the component, so after this failure every later start answers
            // kNoInstance.
            close();
            return err;
        }
    }
    if (implements(kQTVideoOutputGetClockSelect)) {
        QTVideoOutputGetClock(m_videoOutInstance, &m_videoOutputClockInstance);
        m_bHasClock = m_videoOutputClockInstance != nullptr;
    }
    if (m_movie) SetMovieVideoOutput(m_movie, m_videoOutInstance);
    // The output's world is where the movie draws when no echo port is used.
    if (const OSErr err = OSErr(QTVideoOutputGetGWorld(m_videoOutInstance, &m_VOutputGWorld)); err != noErr) {
        close();
        return err;
    }
    // Sound and clock move only after every step that can fail has passed. The result of the
    // timecode step becomes the return value.
    if (m_bHasSoundOutput) SetSoundDevice(true);
    if (m_bHasClock) SetClock(true);
    SetEchoPort(m_windowGWorld);
    return SetVideoOutTimeCodeZero();
}

void MyVideoOut::StopVideoOut() {
    // Only a running output is torn down; the world hand-back and resets below run in either case.
    if (m_bVideoOutputInUse) {
        if (implements(QYX::VO::kVideoOutSetTimeCodeSelect)) VideoOutSetTimeCode(m_videoOutInstance, nullptr, nullptr);
        SetSoundDevice(false);
        SetClock(false);
        if (m_movie) SetMovieVideoOutput(m_movie, nullptr);
        QTVideoOutputSetEchoPort(m_videoOutInstance, nullptr);
        QTVideoOutputEnd(m_videoOutInstance);
        m_bVideoOutputInUse = false;
        if (m_sequenceID) {
            CDSequenceEnd(m_sequenceID);
            m_sequenceID = 0;
        }
    }
    if (m_movie) SetMovieGWorld(m_movie, m_windowGWorld, nullptr);
    m_bHasClock = false;
    m_VOutputGWorld = nullptr;
    m_soundOutComponent = nullptr;
    m_videoOutputClockInstance = nullptr;
    m_numAudioTracks = 0;
    // Cleared so that the next start switches only the tracks it reads again.
    m_audioMediaHandler.fill(nullptr);
    m_bCanDoEchoPort = false;
    m_bHasSoundOutput = false;
}

OSErr MyVideoOut::SetSoundDevice(bool toOutput) {
    if (!m_bVideoOutputInUse) return videoOutputInUseErr;
    if (!m_bHasSoundOutput || !m_movie) return noErr;
    // Every track is tried; the first error is returned. If track 2 of 3 fails, its error comes
    // back after track 3 is switched too.
    OSErr first = noErr;
    for (uint8_t i = 0; i < m_numAudioTracks; ++i) {
        const OSErr err = MediaSetSoundOutputComponent(m_audioMediaHandler[i], toOutput ? m_soundOutComponent : nullptr);
        if (first == noErr) first = err;
    }
    return first;
}

OSErr MyVideoOut::SetClock(bool toOutput) {
    if (!m_bHasClock || !m_movie) return noErr;
    if (toOutput) {
        // The movie keeps its place across the change of clock.
        TimeRecord now{};
        GetMovieTime(m_movie, &now);
        SetMovieTimeValue(m_movie, 0);
        SetMovieMasterClock(m_movie, m_videoOutputClockInstance, nullptr);
        SetMovieTime(m_movie, &now);
    } else {
        // Hands the choice of clock back to the movie toolbox.
        ChooseMovieClock(m_movie, 0);
    }
    return noErr;
}

OSErr MyVideoOut::SetEchoPort(CGrafPtr port) {
    if (!m_bVideoOutputInUse) return videoOutputInUseErr;
    if (!m_videoOutInstance) return OSErr(badComponentInstance);
    if (!m_movie) return noErr;
    OSErr result = noErr;
    if (!m_bCanDoEchoPort) {
        // Without echo-port support the movie draws into the given port, or into the output's
        // world when the port is null.
        SetMovieGWorld(m_movie, port ? port : m_VOutputGWorld, nullptr);
    } else {
        result = OSErr(QTVideoOutputSetEchoPort(m_videoOutInstance, port));
        // The movie's world changes only if the output accepted the echo port.
        if (result == noErr) SetMovieGWorld(m_movie, port ? port : m_VOutputGWorld, nullptr);
    }
    // The controller is told, so it follows the movie's new world.
    if (m_controller) MCMovieChanged(m_controller, m_movie);
    return result;
}

OSErr MyVideoOut::SetVideoOutTimeCodeZero() {
    // Only the first timecode track is used; without one, nothing is sent and noErr is returned.
    const Track track = m_movie ? GetMovieIndTrackType(m_movie, 1, TimeCodeMediaType, movieTrackMediaType) : nullptr;
    if (!track) return noErr;
    const TimeValue mediaTime = TrackTimeToMediaTime(0, track);
    // A negative media time means the track does not cover movie time 0, so no timecode is sent.
    if (mediaTime < 0) return noErr;
    TimeCodeDef definition{};
    TimeCodeRecord record{};
    int32_t frameNumber = 0;
    const OSErr err = OSErr(
        TCGetTimeCodeAtTime(GetMediaHandler(GetTrackMedia(track)), mediaTime, &frameNumber, &definition, &record));
    // The lookup's error is returned even when the component cannot take a timecode.
    if (err == noErr && implements(QYX::VO::kVideoOutSetTimeCodeSelect))
        VideoOutSetTimeCode(m_videoOutInstance, &definition, &record);
    return err;
}

int32_t MyVideoOut::GetCurrentFrameTime() {
    // Returns 0 both when nothing is running and when the call fails, so 0 cannot tell these apart
    // from frame time 0.
    if (!m_bVideoOutputInUse || !implements(QYX::VO::kVideoOutGetCurrentFrameTimeSelect)) return 0;
    uint32_t frameTime = 0, timeScale = 0, microseconds = 0, immediate = 0;
    if (VideoOutGetCurrentFrameTime(m_videoOutInstance, &frameTime, &timeScale, &microseconds, &immediate) != noErr)
        return 0;
    return static_cast<int32_t>(frameTime);
}

void MyVideoOut::close() {
    if (m_bVideoOutputInUse) StopVideoOut();
    if (m_videoOutInstance) CloseComponent(m_videoOutInstance);
    // With the instance null, implements() is false and every start answers kNoInstance; zeroing
    // the selection makes enabled() false.
    m_videoOutInstance = nullptr;
    m_videoOutSelect = 0;
}

void MyVideoOut::movieWillClose(Movie movie) {
    // Closing any other movie leaves the current output untouched.
    if (!movie || movie != m_movie) return;
    if (m_bVideoOutputInUse) StopVideoOut();
    m_movie = nullptr;
    m_controller = nullptr;
    m_windowGWorld = nullptr;
}
