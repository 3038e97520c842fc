// The video output as the playback codec sees it: the operations of the
// object behind the video output component, in the order the codec calls
// them. That order is an interface between the two components; operations
// are appended, never inserted.
#pragma once

#include <cstdint>

#include "componentsupport/runtime/decompressrecord.h"
#include "quicktime/toolbox/atoms.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "videoout/videooutclient.h"

namespace QYX::VO {

class VideoOutput {
public:
    // Opens QuickTime's base video output with self as its target; throws
    // QYX::LWE::BadInitialization when it cannot.
    explicit VideoOutput(ComponentInstance self);
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    virtual bool CanDo(int16_t selector) const = 0;
    virtual int32_t Version() const = 0;
    virtual void GetDisplayModeList(QTAtomContainer* out) = 0;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void SetDisplayMode(int32_t mode, bool fromInit) = 0;
    virtual void GetDisplayMode(int32_t* mode) = 0;
    virtual void GetGWorldParameters(Ptr* baseAddress, int32_t* rowBytes, CTabHandle* colorTable) = 0;
    virtual void GetIndSoundOutput(int32_t index, Component* output) = 0;
    virtual ComponentResult SetEchoPort(CGrafPtr port) = 0;
    virtual void GetEchoPortParams(EchoPortParams* params) = 0;
    virtual void GetCurrentFrameTime(uint32_t* frameTime, uint32_t* timeScale, uint32_t* microseconds,
                                     uint32_t* immediate) = 0;
    virtual OSType GetModeFourCC() = 0;
    virtual bool Busy() = 0;
    virtual void Flush() = 0;
    virtual int32_t BandDecompress(QYX::Brisa::DecompressRecord* record) = 0;
    virtual ~VideoOutput();

    ComponentInstance baseInstance = nullptr;  // every selector the object does not handle goes here
    ComponentInstance selfInstance = nullptr;
};

}  // namespace QYX::VO
