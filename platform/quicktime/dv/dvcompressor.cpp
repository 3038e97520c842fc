// The DV compressor: one libavcodec encoder per instance, fed from '2vuy'.
#include <algorithm>
#include <cstring>
#include <new>

#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/dv/dvcomponents.h"
#include "quicktime/dv/ffmpegobjects.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/toolbox/memory.h"

namespace quicktime::dv {

namespace {

struct Compressor {
    const Profile* profile = nullptr;
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;
    ScalerPtr resampler;  // display raster to coded width, DVCPRO HD only
    int resamplerWidth = 0;
};

// A raster counts as coded only when both its width and its height equal the profile's coded size.
bool IsCodedRaster(const Profile& p, int width, int height) {
    return width == p.codedWidth && height == p.codedHeight;
}
// Accepts the coded raster or the displayed one and nothing else. With the displayed one,
// FillFrame resamples only the width: it passes the source height through unchanged.
bool IsAcceptedRaster(const Profile& p, int width, int height) {
    return IsCodedRaster(p, width, height) || (width == p.displayWidth && height == p.displayHeight);
}

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }

// Opening is lazy and runs once: later PreCompress calls find the context and keep the same
// encoder. The objects are moved into c only after every step succeeds, so after a failure
// c.context stays null, BandCompress refuses to run and the next PreCompress tries again.
OSErr OpenEncoder(Compressor& c) {
    if (c.context) return noErr;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) return codecErr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet) return memFullErr;
    const Profile& p = *c.profile;
    context->width = p.codedWidth;
    context->height = p.codedHeight;
    // The encoder's planar format and frame period come from the profile, so the frame allocated
    // below has the same layout that PlanesOf reads.
    context->pix_fmt = PixelFormatOf(p.sampling);
    context->time_base = {p.periodNumerator, p.periodDenominator};
    if (p.interlaced) context->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    UseSliceThreads(*context, p);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return codecErr;
    frame->width = p.codedWidth;
    frame->height = p.codedHeight;
    frame->format = context->pix_fmt;
    // The frame's buffers are allocated once here and reused for every picture that FillFrame
    // writes.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return memFullErr;
    c.context = std::move(context);
    c.frame = std::move(frame);
    c.packet = std::move(packet);
    return noErr;
}

// The source's pixels into the frame's planes, resampled to the coded width
// when the source has the displayed one.
OSErr FillFrame(Compressor& c, const PixMap& src) {
    const int width = Width(src.bounds);
    const int height = Height(src.bounds);
    // The encoder may still hold a reference to the buffers from the last frame. This gives the
    // frame buffers of its own before they are overwritten.
    if (av_frame_make_writable(c.frame.get()) < 0) return memFullErr;
    Planes planes;
    if (!PlanesOf(*c.frame, &planes)) return codecErr;
    const auto* pixels = reinterpret_cast<const uint8_t*>(src.baseAddr);
    // A coded-size source is only repacked into planes; no scaling is needed.
    if (IsCodedRaster(*c.profile, width, height)) {
        PackedToPlanes(pixels, src.rowBytes, planes);
        return noErr;
    }
    // The resampler is rebuilt only when the source width differs from the one it was built for.
    // If building it fails, it stays null and the next call tries again.
    if (!c.resampler || c.resamplerWidth != width) {
        c.resampler.reset(sws_getContext(width, height, AV_PIX_FMT_UYVY422, c.profile->codedWidth, height,
                                         AV_PIX_FMT_YUV422P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        c.resamplerWidth = width;
        if (!c.resampler) return codecErr;
    }
    const uint8_t* from[] = {pixels};
    const int fromStride[] = {src.rowBytes};
    // The resampler writes straight into the frame's planes, covering every row from row 0.
    sws_scale(c.resampler.get(), from, fromStride, 0, height, c.frame->data, c.frame->linesize);
    return noErr;
}

// There is no storage yet at open time. The new Compressor becomes the instance's storage, which
// the dispatcher then passes to every later call. A subtype with no profile answers codecOpenErr.
ComponentResult CompressorOpen(Compressor*, ComponentInstance self) {
    const Profile* profile = ProfileOfInstance(self);
    if (!profile) return codecOpenErr;
    auto* c = new (std::nothrow) Compressor;
    if (!c) return memFullErr;
    c->profile = profile;
    SetComponentInstanceStorage(self, c);
    return noErr;
}

// Deletes the storage that open created, along with the encoder objects it holds; deleting a null
// pointer does nothing.
ComponentResult CompressorClose(Compressor* c, ComponentInstance) {
    delete c;
    return noErr;
}

// Declared ahead because its body looks up kCompressorRoutes, which itself lists this function.
ComponentResult CompressorCanDo(Compressor*, int16_t selector);

// Every frame of a profile has exactly frameSize bytes, so that is the bound whatever the source,
// rectangle or quality.
ComponentResult GetMaxCompressionSize(Compressor* c, PixMapHandle, const Rect*, int16_t, CodecQ, int32_t* size) {
    if (!size) return paramErr;
    *size = c->profile->frameSize;
    return noErr;
}

// The description is checked before the encoder is opened and rewritten only after it opens, so a
// refused call leaves the description unchanged.
ComponentResult PreCompress(Compressor* c, CodecCompressParams* params) {
    if (!params || !params->imageDescription || !*params->imageDescription) return paramErr;
    ImageDescription& desc = **params->imageDescription;
    const Profile& p = *c->profile;
    if (!IsAcceptedRaster(p, desc.width, desc.height)) return codecErr;
    if (const OSErr err = OpenEncoder(*c); err != noErr) return err;
    if (params->capabilities) {
        params->capabilities->wantedPixelSize = 0;
        // Setting bandMin and bandInc to the picture's height asks for the whole picture in a
        // single band.
        params->capabilities->bandMin = params->capabilities->bandInc = desc.height;
    }
    params->wantedSourcePixelType = '2vuy';
    desc.cType = p.type;
    desc.vendor = 'appl';
    desc.depth = 24;
    desc.dataSize = p.frameSize;
    // The description always takes the displayed raster, even when the caller gave the coded one.
    desc.width = static_cast<int16_t>(p.displayWidth);
    desc.height = static_cast<int16_t>(p.displayHeight);
    // Writes the profile name as a Pascal string: a length byte, then at most sizeof desc.name - 1
    // characters.
    const size_t nameLength = std::min<size_t>(std::strlen(p.name), sizeof desc.name - 1);
    desc.name[0] = static_cast<uint8_t>(nameLength);
    std::memcpy(desc.name + 1, p.name, nameLength);
    return noErr;
}

// Needs an encoder opened by PreCompress, plus a '2vuy' source at an accepted raster whose rows
// hold at least 2 bytes per pixel.
ComponentResult BandCompress(Compressor* c, CodecCompressParams* params) {
    if (!params || !params->data || !params->imageDescription) return paramErr;
    const Profile& p = *c->profile;
    const PixMap& src = params->srcPixMap;
    if (!c->context || !src.baseAddr || src.pixelFormat != '2vuy' ||
        !IsAcceptedRaster(p, Width(src.bounds), Height(src.bounds)) ||
        src.rowBytes < 2 * Width(src.bounds)) {
        return codecErr;
    }
    // A buffer that cannot hold a whole frame is refused before any encoding happens.
    if (params->bufferSize < p.frameSize) return codecSizeErr;
    if (const OSErr err = FillFrame(*c, src); err != noErr) return err;
    // One frame is sent and its packet is expected straight away; anything else answers codecErr.
    if (avcodec_send_frame(c->context.get(), c->frame.get()) < 0 ||
        avcodec_receive_packet(c->context.get(), c->packet.get()) < 0) {
        return codecErr;
    }
    // Only a packet of exactly frameSize bytes is copied out. The packet is unreferenced either
    // way, so the next receive starts empty.
    const bool whole = c->packet->size == p.frameSize;
    if (whole) std::memcpy(params->data, c->packet->data, static_cast<size_t>(p.frameSize));
    av_packet_unref(c->packet.get());
    if (!whole) return codecErr;
    params->compressedDataSize = p.frameSize;
    // Each DV frame is coded on its own, so none is reported as similar to the one before.
    params->similarity = 0;
    (*params->imageDescription)->dataSize = p.frameSize;
    return noErr;
}

// Maps each selector to its routine. CanDo answers from this same table, so what it reports always
// matches what the entry point dispatches.
constexpr ComponentRoute kCompressorRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<CompressorOpen>},
    {kComponentCloseSelect, ComponentFunction<CompressorClose>},
    {kComponentCanDoSelect, ComponentFunction<CompressorCanDo>},
    {kImageCodecGetMaxCompressionSizeSelect, ComponentFunction<GetMaxCompressionSize>},
    {kImageCodecPreCompressSelect, ComponentFunction<PreCompress>},
    {kImageCodecBandCompressSelect, ComponentFunction<BandCompress>},
};

ComponentResult CompressorCanDo(Compressor*, int16_t selector) {
    return FindComponentRoute(kCompressorRoutes, selector) ? 1 : 0;
}

}  // namespace

// Dispatches by the block's selector, passing the instance's storage through.
ComponentResult CompressorEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kCompressorRoutes, params, storage);
}

}  // namespace quicktime::dv
