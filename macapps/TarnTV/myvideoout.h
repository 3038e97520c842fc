// The movie player's way to the card: the card's video output component,
// opened once for the life of the program and shared by every document.
// It reads the output's display modes, chooses one for a movie, and starts
// and stops output for the movie of the main window: the movie's frames go
// to the output, its sound to the output's sound output, the output's clock
// drives it, its window stays its echo port, and its start timecode goes to
// the output. It also serves the "VideoOut" (output on or off) and
// "Display" (display mode) menus, and a still-frame path that decompresses
// single frames into the output's world. Everything runs on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TarnTV/displaymodelist.h"
#include "appkit/geometry.h"
#include "appkit/menu.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/play/moviecontroller.h"
#include "quicktime/model/movies.h"

class MyVideoOut;

// Told after each choice from the "VideoOut" or "Display" menu.
class MyVideoOutDelegate {
public:
    virtual ~MyVideoOutDelegate() = default;
    virtual void videoOutDidChange(MyVideoOut& videoOut) = 0;
};

class MyVideoOut : public appkit::MenuDelegate, public appkit::MenuItemValidator {
public:
    static constexpr int kMaxAudioTracks = 8;
    static constexpr OSErr kNoInstance = -3000;

    // Opens the component of that description and reads its modes; output
    // is unavailable (no device, "Off") when that fails. Without a card the
    // component is not tried: the output is unavailable, as an ordinary
    // start without a card has it, and the log says nothing of it.
    MyVideoOut(OSType type, OSType subType, OSType manufacturer, bool cardPresent = true);
    ~MyVideoOut() override;
    MyVideoOut(const MyVideoOut&) = delete;
    MyVideoOut& operator=(const MyVideoOut&) = delete;

    bool enabled() const { return m_videoOutSelect > 0; }
    bool running() const { return m_bVideoOutputInUse; }
    int displayMode() const { return m_displayMode; }
    int numDisplayModes() const { return m_numDisplayModes; }
    const std::vector<tarntv::DisplayModeRecord>& displayModes() const { return m_modeList; }
    // (0, 0) and 0 when the current mode is not one of the list.
    appkit::Size displaySize() const;
    Fixed frameRate() const;
    void setDelegate(MyVideoOutDelegate* delegate) { m_delegate = delegate; }
    MyVideoOutDelegate* delegate() const { return m_delegate; }

    // Output for a movie in the given mode (0: the best one for it); the
    // movie's current world is its window, kept as echo port and given back
    // at stop. kNoInstance when the component is not open; 0 and nothing
    // done while output is off.
    OSErr StartVideoOutForMovie(Movie movie, MovieController controller, int mode);
    int ChooseBestDisplayModeForMovie(Movie movie);
    int ChooseBestDisplayModeForImageDescription(ImageDescriptionHandle description, OSType codec, Fixed fps);
    int ChooseBestDisplayModeForFormat(OSType codec, int32_t width, int32_t height, Fixed fps);

    OSErr StartVideoOut();
    void StopVideoOut();
    OSErr SetSoundDevice(bool toOutput);
    OSErr SetClock(bool toOutput);
    OSErr SetEchoPort(CGrafPtr port);
    OSErr SetVideoOutTimeCodeZero();
    // The time of the last frame shown, or 0.
    int32_t GetCurrentFrameTime();
    // Stops output and closes the component: every later start answers
    // kNoInstance and the menus show "Off".
    void close();

    // The movie's document is closing: output for it stops, and the movie,
    // its controller and its window are forgotten, so that no later menu
    // choice or stop reaches a movie that is gone.
    void movieWillClose(Movie movie);

    // Still frames. Data null only starts output.
    OSErr StartVideoOutForFrame(Ptr data, ImageDescriptionHandle description, OSType codec, Fixed fps, int mode);
    OSErr SetVideoOutputFrame(Ptr data, ImageDescriptionHandle description);

    // The "VideoOut" and "Display" menus, of which this object is the
    // delegate and the items' target.
    void menuNeedsUpdate(appkit::Menu& menu) override;
    bool validateMenuItem(appkit::MenuItem& item) override;
    void populateMenuWithDisplayModes(appkit::Menu& menu);
    void populateMenuWithVideoOutNames(appkit::Menu& menu);
    void changeDisplayMode(appkit::MenuItem& item);
    void changeVideoOut(appkit::MenuItem& item);

private:
    OSErr initVideoOut();
    OSErr initDecompressSeqWithFrame(Ptr data, ImageDescriptionHandle description);
    OSErr decompressOneFrame(Ptr data, int32_t size);
    bool implements(int16_t selector) const;
    uint32_t readSoundTracks();  // the largest sample rate, 16.16 unsigned
    OSErr setSoundRate(uint32_t trackRate);
    std::string codesText() const;

    OSType m_compType;
    OSType m_compSubType;
    OSType m_compMfgr;
    Component m_videoOutComp = nullptr;
    ComponentInstance m_videoOutInstance = nullptr;
    std::string m_componentName;
    int m_numDisplayModes = 0;
    std::vector<tarntv::DisplayModeRecord> m_modeList;
    int m_numVideoOutDevices = 1;
    int m_videoOutSelect = 1;
    int m_displayMode = 0;
    bool m_bVideoOutputInUse = false;
    bool m_bCanDoEchoPort = false;
    bool m_bHasSoundOutput = false;
    bool m_bHasClock = false;
    std::array<MediaHandler, kMaxAudioTracks> m_audioMediaHandler = {};
    uint8_t m_numAudioTracks = 0;
    Component m_soundOutComponent = nullptr;
    ComponentInstance m_videoOutputClockInstance = nullptr;
    GWorldPtr m_VOutputGWorld = nullptr;
    Movie m_movie = nullptr;
    MovieController m_controller = nullptr;
    CGrafPtr m_windowGWorld = nullptr;
    ImageSequence m_sequenceID = 0;
    MyVideoOutDelegate* m_delegate = nullptr;
};
