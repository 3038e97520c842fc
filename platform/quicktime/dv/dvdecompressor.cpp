// The DV decompressor: one libavcodec decoder per instance, drawing into
// '2vuy' or 32-bit ARGB at any size.
#include <cstring>

#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/toolbox/framememory.h"
#include "quicktime/codecs/platformdecompressors.h"
#include "quicktime/dv/dvcomponents.h"
#include "quicktime/dv/ffmpegobjects.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"

namespace quicktime::dv {

namespace {

// Built by OpenDecompressor with the instance's profile. The decoder objects stay null until
// Decode meets the first whole frame.
struct Decompressor {
    explicit Decompressor(const Profile* p) : profile(p) {}
    const Profile* profile;
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;  // holds a copy of the frame with the decoder's padding after it
    FrameMemory staging;  // '2vuy' at the coded size, for scaled or ARGB drawing
    // Reused between frames through sws_getCachedContext.
    ScalerPtr scaler;
    WantedTypes wanted;
};

// Runs once per instance. The packet is allocated at the profile's frameSize here, so Decode only
// copies into it and never reallocates.
OSErr OpenDecoder(Decompressor& d) {
    if (d.context) return noErr;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) return codecErr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet) return memFullErr;
    UseSliceThreads(*context, *d.profile);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return codecErr;
    if (av_new_packet(packet.get(), d.profile->frameSize) < 0) return memFullErr;
    d.context = std::move(context);
    d.frame = std::move(frame);
    d.packet = std::move(packet);
    return noErr;
}

// Decodes exactly one frame's bytes; the decoder never sees fewer. It is
// opened with the first whole frame, since opening one starts its slice
// threads, which a sequence given only short frames never needs.
OSErr Decode(Decompressor& d, const char* data, int32_t size) {
    // A shorter buffer is refused. A longer one has only its first frameSize bytes decoded.
    const int32_t frameSize = d.profile->frameSize;
    if (!data || size < frameSize) return codecErr;
    if (const OSErr err = OpenDecoder(d); err != noErr) return err;
    // The decoder may still hold a reference to the packet's buffer. This makes sure the copy
    // below does not overwrite data it still uses.
    if (av_packet_make_writable(d.packet.get()) < 0) return memFullErr;
    std::memcpy(d.packet->data, data, static_cast<size_t>(frameSize));
    d.packet->size = frameSize;
    if (avcodec_send_packet(d.context.get(), d.packet.get()) < 0) return codecErr;
    // After a refused frame, flushing means no half-decoded state carries over into the next
    // frame.
    if (avcodec_receive_frame(d.context.get(), d.frame.get()) < 0) {
        avcodec_flush_buffers(d.context.get());
        return codecErr;
    }
    return noErr;
}

// Fast path: '2vuy' at the decoded size is packed straight into the destination. Every other size
// or format is first packed into staging, then scaled and converted by swscale.
OSErr Draw(Decompressor& d, const DecompressDestination& dst) {
    Planes planes;
    if (!PlanesOf(*d.frame, &planes)) return codecErr;
    if (dst.format == '2vuy' && dst.width == planes.width && dst.height == planes.height) {
        PlanesToPacked(planes, dst.base, dst.rowBytes);
        return noErr;
    }
    // Two bytes per pixel of packed '2vuy'. For example, a frame 720 wide gives 1440 row bytes,
    // and with 480 rows the staging buffer grows to 691200 bytes.
    const int stagingRowBytes = planes.width * 2;
    d.staging.resize(static_cast<size_t>(stagingRowBytes) * static_cast<size_t>(planes.height));
    auto* staged = reinterpret_cast<uint8_t*>(d.staging.data());
    PlanesToPacked(planes, staged, stagingRowBytes);
    // Ownership of the old context goes into the call and comes back as either the same context,
    // when nothing changed, or a new one. A null result answers codecErr.
    d.scaler.reset(sws_getCachedContext(d.scaler.release(), planes.width, planes.height, AV_PIX_FMT_UYVY422,
                                        dst.width, dst.height,
                                        dst.format == '2vuy' ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_ARGB, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr));
    if (!d.scaler) return codecErr;
    const uint8_t* from[] = {staged};
    const int fromStride[] = {stagingRowBytes};
    uint8_t* to[] = {dst.base};
    const int toStride[] = {dst.rowBytes};
    sws_scale(d.scaler.get(), from, fromStride, 0, planes.height, to, toStride);
    return noErr;
}

// A subtype with no profile answers codecOpenErr before any storage is made.
ComponentResult DecompressorOpen(Decompressor*, ComponentInstance self) {
    const Profile* profile = ProfileOfInstance(self);
    if (!profile) return codecOpenErr;
    return OpenDecompressor<Decompressor>(self, profile);
}

ComponentResult DecompressorCanDo(Decompressor*, int16_t selector);

// Answers codecErr up front when libavcodec has no DV decoder. It offers '2vuy', then 32-bit ARGB,
// with the list ended by 0, and gives the profile's coded height to the answer.
ComponentResult PreDecompress(Decompressor* d, CodecDecompressParams* params) {
    if (!params || !params->imageDescription) return paramErr;
    if (!avcodec_find_decoder(AV_CODEC_ID_DVVIDEO)) return codecErr;
    constexpr OSType kWanted[] = {'2vuy', k32ARGBPixelFormat, 0};
    return d->wanted.Answer(params, kWanted, d->profile->codedHeight);
}

// DrawFrame supplies the destination. Decoding happens only inside the callback, so nothing is
// decoded when DrawFrame does not call it.
ComponentResult BandDecompress(Decompressor* d, CodecDecompressParams* params) {
    if (!params) return paramErr;
    return DrawFrame(params, [&](const DecompressDestination& dst) {
        const OSErr err = Decode(*d, params->data, params->bufferSize);
        if (err != noErr) return err;
        const OSErr drawn = Draw(*d, dst);
        // Drawn: the picture's buffers go back to the decoder's pool now
        // rather than being held until the next frame.
        av_frame_unref(d->frame.get());
        return drawn;
    });
}

// Close uses the shared CloseDecompressor, which pairs with the OpenDecompressor used at open.
constexpr ComponentRoute kDecompressorRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<DecompressorOpen>},
    {kComponentCloseSelect, ComponentFunction<CloseDecompressor<Decompressor>>},
    {kComponentCanDoSelect, ComponentFunction<DecompressorCanDo>},
    {kImageCodecPreDecompressSelect, ComponentFunction<PreDecompress>},
    {kImageCodecBandDecompressSelect, ComponentFunction<BandDecompress>},
};

// Answers 1 exactly for the selectors listed in kDecompressorRoutes.
ComponentResult DecompressorCanDo(Decompressor*, int16_t selector) {
    return FindComponentRoute(kDecompressorRoutes, selector) ? 1 : 0;
}

}  // namespace

// Dispatches by selector through kDecompressorRoutes with the instance's storage.
ComponentResult DecompressorEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kDecompressorRoutes, params, storage);
}

}  // namespace quicktime::dv
