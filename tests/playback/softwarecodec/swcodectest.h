// What the software codec's tests share: a component manager holding the
// base image decompressor and the codec, instances opened for a subtype,
// descriptions and pixel maps to call them with, and the card's components
// as the codec looks for them (a playback codec, the Muxer, a video output
// answering its echo-port call).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/byteorder.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/process.h"
#include "softwarecodec/swcodec.h"
#include "support/description.h"

namespace swcodectest {

class SoftwareCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature('TVOD');
        quicktime::RegisterBaseImageDecompressor();
    }
    void TearDown() override {
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }

    static Component Find(OSType type, OSType subtype, OSType maker = kSoftwareCodecManufacturer) {
        ComponentDescription looking;
        looking.componentType = type;
        looking.componentSubType = subtype;
        looking.componentManufacturer = maker;
        return FindNextComponent(nullptr, &looking);
    }

    // An open instance of the codec, closed at the end of the test.
    ComponentInstance Open(OSType type, OSType subtype) {
        ComponentInstance ci = nullptr;
        EXPECT_EQ(OpenAComponent(Find(type, subtype), &ci), noErr);
        instances_.emplace_back(ci);
        return ci;
    }

    static CodecGlobals* Globals(ComponentInstance ci) {
        return static_cast<CodecGlobals*>(GetComponentInstanceStorage(ci));
    }

private:
    std::vector<OwnedComponentInstance> instances_;
};

using testsupport::Description;

// The stored record of a description's extension, swapped to host order.
template <typename Record>
bool StoredExtension(const Description& desc, OSType type, Record& record, void (*swap)(Record*)) {
    Handle data = nullptr;
    if (GetImageDescriptionExtensionData(desc.get(), type, &data) != noErr) return false;
    const OwnedHandle owned(data);
    if (GetHandleSize(data) != static_cast<Size>(sizeof(Record))) return false;
    std::memcpy(&record, *data, sizeof record);
    swap(&record);
    return true;
}

// The card's components as the codec looks for them at open: the playback
// codec of the subtype and the Muxer, and a video output whose echo-port
// call answers `echoPort`. Its instance stays open, as the video output's
// does while a movie plays to the card.
class CardComponents {
public:
    CardComponents(OSType subtype, CGrafPtr echoPort) : echoPort_(echoPort) {
        muxer_ = muxersim::RegisterMuxerComponent(&muxer);
        ComponentDescription codec;
        codec.componentType = 'imdc';
        codec.componentSubType = subtype;
        codec.componentManufacturer = 'ZebV';
        RegisterComponent(codec, OpenOnly, "Card Playback Codec");
        ComponentDescription output;
        output.componentType = 'vout';
        output.componentSubType = 'TarX';
        output.componentManufacturer = 'ZebV';
        videoOutput_ = RegisterComponent(output, VideoOutputEntry, "Card Video Output");
        SetComponentRefcon(videoOutput_, reinterpret_cast<intptr_t>(this));
        ComponentInstance ci = nullptr;
        OpenAComponent(videoOutput_, &ci);
        instance_.reset(ci);
    }
    ~CardComponents() {
        instance_.reset();
        SetComponentRefcon(videoOutput_, 0);
        SetComponentRefcon(muxer_, 0);
    }
    CardComponents(const CardComponents&) = delete;
    CardComponents& operator=(const CardComponents&) = delete;

    muxersim::RecordingMuxer muxer;

private:
    // The video output's echo-port record: port, base address, pixel format.
    struct EchoPortParams {
        CGrafPtr echoPort;
        Ptr baseAddr;
        OSType pixelFormat;
    };

    static ComponentResult OpenOnly(ComponentParameters* params, void*) {
        return params->what == kComponentOpenSelect || params->what == kComponentCloseSelect ? noErr
                                                                                              : badComponentSelector;
    }
    static ComponentResult VideoOutputEntry(ComponentParameters* params, void*) {
        if (params->what != 0x100) return OpenOnly(params, nullptr);
        const auto ci = reinterpret_cast<ComponentInstance>(params->params[params->paramSize / 4]);
        auto* self = reinterpret_cast<CardComponents*>(GetComponentRefcon(ci));
        auto* echo = ParamWord<EchoPortParams*>(params, 0);
        if (!self || !echo) return paramErr;
        *echo = {self->echoPort_, nullptr, 'TarX'};
        return noErr;
    }

    CGrafPtr echoPort_;
    Component muxer_ = nullptr;
    Component videoOutput_ = nullptr;
    OwnedComponentInstance instance_;
};

}  // namespace swcodectest
