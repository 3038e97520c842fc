// TarnSoftwareCodec: opens and saves the card's pixel formats ('v210',
// '2vuy', '2Vuy', 'Qrez', 'R10k', 'R10g') without the card. Each subtype is
// registered as a decompressor ('imdc'), a sub-codec of the platform's base
// image decompressor that converts a stored frame into a format the
// application takes, and as a compressor ('imco') that converts the
// application's frame into the stored format and tags its description.
// Every registration is served by SWCodecComponentDispatch, each instance
// with its own CFormatConverter.
//
// It keeps out of the card's way: '2vuy' and 'v210' stay unregistered in
// most host applications, and decompression steps aside for the card's own
// pixel type and for the video output's echo port, which the card's
// playback codec draws. The 10-bit RGB options (video or full range, word
// order) live in the Muxer, shared with the rest of the suite.
#pragma once

#include <cstdint>
#include <memory>

#include "base/types.h"
#include "componentsupport/media/imagedescriptionextensions.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/dialogs.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/toolbox/memory.h"

constexpr OSType kSoftwareCodecManufacturer = 'Zebv';
constexpr int32_t kSoftwareCodecVersion = 0x00010100;

// The codec's settings: four 32-bit words, stored big-endian in a settings
// handle and held in host order here.
struct CompressOptions {
    OSType manufacturer = 0;
    uint32_t version = 0;
    uint32_t videoRange = 0;  // 10-bit RGB: 1 black 64 and white 940, 0 full range 0 to 1023
    uint32_t byteOrder = 0;   // 10-bit RGB words: 1 as stored, 0 byte-swapped
};
constexpr int32_t kCompressOptionsStoredSize = 16;

using OwnedHandle = quicktime::OwnedHandle<>;

struct ComponentCloser {
    void operator()(ComponentInstanceRecord* ci) const { CloseComponent(ci); }
};
using OwnedComponentInstance = std::unique_ptr<ComponentInstanceRecord, ComponentCloser>;

// One instance's storage; freed at close with everything it owns.
struct CodecGlobals {
    ComponentInstance self = nullptr;
    OwnedComponentInstance delegate;  // the base image decompressor, with this instance as its target
    ComponentInstance target = nullptr;
    OSType subtype = 0;        // the stored pixel format
    OSType componentType = 0;  // 'imdc' or 'imco'
    OwnedHandle wantedPixelTypes;  // 0-terminated destination types handed to the base codec
    ImageCodecMPDrawBandUPP drawBandProc = nullptr;
    OSType hostApplication = 0;
    Component videoOutput = nullptr;  // the card's video output, when the card's codecs are installed
    ControlRef rangePopup = nullptr;      // the settings items, while the host shows them
    ControlRef byteOrderPopup = nullptr;
    CompressOptions options;
    std::unique_ptr<CFormatConverter> converter;
    NCLCColorInfoImageDescriptionExtension colorInfo{};  // host order
    bool colorInfoSet = false;
};

// The exported entry of every registration.
ComponentResult SWCodecComponentDispatch(ComponentParameters* params, CodecGlobals* storage);

// Registers the twelve components with their resources: a decompressor and
// a compressor for each subtype. Answers how many stayed registered ('2vuy'
// and 'v210' decline outside the listed hosts). The base image
// decompressor must be registered first: every instance opens it.
int RegisterSoftwareCodec();
