#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/codecs/pixelsdescription.h"
#include "quicktime/codecs/sequencetable.h"

namespace {

using quicktime::detail::SequenceTableLock;

class DecompressSequence : public quicktime::detail::Sequence {
public:
    static constexpr quicktime::detail::SequenceKind kKind = quicktime::detail::SequenceKind::kDecompress;

    DecompressSequence(ComponentInstance codec, const CodecDecompressParams& params, GWorldPtr intermediate,
                       CGrafPtr destination, ImageSequence transfer, std::unique_ptr<quicktime::PixelsDescription> transferPixels)
        : Sequence(codec, kKind),
          params(params),
          intermediate(intermediate),
          destination(destination),
          transfer(transfer),
          transferPixels(std::move(transferPixels)) {}
    ~DecompressSequence() override {
        if (transfer) CDSequenceEnd(transfer);
        DisposeGWorld(intermediate);
    }

    // What every frame's request starts from: the prepared destination.
    CodecDecompressParams params;
    CodecCapabilities capabilities;
    // Null unless the codec asked for special scaling or draws another
    // format than the destination's.
    GWorldPtr intermediate;
    CGrafPtr destination;
    // Draws the intermediate into the destination when their formats differ;
    // the description of the intermediate's pixels lives as long as it.
    ImageSequence transfer;
    std::unique_ptr<quicktime::PixelsDescription> transferPixels;
    int32_t frameNumber = 0;
};

// A frame handed to a codec that completes it later: the request must
// outlive the call. The codec is given a completion record of the manager's
// own, naming the frame by a number never reused, so that a codec may copy
// the record and complete through any copy, and a second completion of one
// frame finds nothing.
struct FrameInFlight {
    ImageSequence id = 0;
    std::shared_ptr<DecompressSequence> sequence;
    CodecDecompressParams params;
    ICMFrameTimeRecord frameTime;
    ICMCompletionProcRecord client;  // the caller's procedure
};

// Held in the table's own nodes, which never move. A finished frame's node
// waits among the spares for a later frame, so that playing allocates nothing.
using FrameTable = std::unordered_map<intptr_t, FrameInFlight>;
constexpr size_t kSpareFrameNodes = 16;

struct FrameNodes {
    FrameNodes() { spare.reserve(kSpareFrameNodes); }
    FrameTable inFlight;
    std::vector<FrameTable::node_type> spare;
};

// Under the sequence table's lock.
FrameNodes& TheFrames() {
    static FrameNodes frames;
    return frames;
}

// Under the sequence table's lock: the frame's entry, in a spare node if any.
FrameInFlight& AddFrameInFlight(intptr_t number) {
    FrameNodes& frames = TheFrames();
    if (frames.spare.empty()) return frames.inFlight[number];
    FrameTable::node_type node = std::move(frames.spare.back());
    frames.spare.pop_back();
    node.key() = number;
    return frames.inFlight.insert(std::move(node)).position->second;
}

// Keeps a finished frame's node for a later frame, its sequence let go; the
// next frame writes every other field afresh.
void RecycleFrameNode(FrameTable::node_type node) {
    node.mapped().sequence.reset();
    std::lock_guard guard(SequenceTableLock());
    auto& spare = TheFrames().spare;
    if (spare.size() < kSpareFrameNodes) spare.push_back(std::move(node));
}

intptr_t NextFrameNumber() {
    static intptr_t next = 0;
    return ++next;  // under the sequence table's lock
}

OSType PixelFormatOf(const PixMap& pm) {
    return pm.pixelFormat ? pm.pixelFormat : static_cast<OSType>(pm.pixelSize);
}

// A wanted list is a handle of types ending with 0; no list takes anything.
// A list that is not a live handle is not read.
bool WantsFormat(OSType** wanted, OSType format) {
    if (!wanted) return true;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(wanted));
    if (MemError() != noErr) return false;
    const size_t count = static_cast<size_t>(size) / sizeof(OSType);
    for (size_t i = 0; i < count && (*wanted)[i] != 0; ++i) {
        if ((*wanted)[i] == format) return true;
    }
    return false;
}

// How the intermediate's pixels are picked: whole units of so many bytes
// and pixels, so 4:2:2 pairs and 'v210' groups stay whole.
struct PixelUnit {
    int bytes;
    int pixels;
};

PixelUnit UnitOf(const PixMap& pm) {
    switch (pm.pixelFormat) {
    case '2vuy':
    case '2Vuy':
    case 'yuvs':
        return {4, 2};
    case 'v210':
        return {16, 6};
    default:
        return {std::max(1, pm.pixelSize / 8), 1};
    }
}

// Nearest-sample scaling of the intermediate into the destination, both in
// the destination's format.
void ScaleIntoDestination(const PixMap& from, const PixMap& to) {
    const PixelUnit unit = UnitOf(to);
    const int64_t fromUnits = (from.bounds.right - from.bounds.left) / unit.pixels;
    const int64_t toUnits = (to.bounds.right - to.bounds.left) / unit.pixels;
    const int64_t fromRows = from.bounds.bottom - from.bounds.top;
    const int64_t toRows = to.bounds.bottom - to.bounds.top;
    if (fromUnits <= 0 || toUnits <= 0 || fromRows <= 0 || toRows <= 0) return;
    for (int64_t y = 0; y < toRows; ++y) {
        const char* in = from.baseAddr + (y * fromRows / toRows) * from.rowBytes;
        char* out = to.baseAddr + y * to.rowBytes;
        for (int64_t x = 0; x < toUnits; ++x) {
            std::memcpy(out + x * unit.bytes, in + (x * fromUnits / toUnits) * unit.bytes,
                        static_cast<size_t>(unit.bytes));
        }
    }
}

// Frames may finish on the codec's thread and on the caller's at once, and
// the destination may be read on another thread (an echo port's view).
void FinishFrame(DecompressSequence& sequence) {
    if (!sequence.intermediate) return;
    const PixMap& from = **GetGWorldPixMap(sequence.intermediate);
    const quicktime::PortPixelsLock pixels(sequence.destination);
    if (sequence.transfer) {
        const int32_t size = from.rowBytes * (from.bounds.bottom - from.bounds.top);
        DecompressSequenceFrameS(sequence.transfer, from.baseAddr, size, 0, nullptr, nullptr);
    } else {
        ScaleIntoDestination(from, **GetPortPixMap(sequence.destination));
    }
}

// The procedure of the manager's completion records: finishes the frame the
// reference names and calls the caller's procedure, once.
void CompleteFrameInFlight(OSErr err, int16_t flag, intptr_t frameNumber) {
    FrameTable::node_type frame;
    {
        std::lock_guard guard(SequenceTableLock());
        auto& frames = TheFrames().inFlight;
        const auto it = frames.find(frameNumber);
        if (it == frames.end()) return;
        frame = frames.extract(it);
    }
    if (err == noErr && (flag & codecCompletionDest)) FinishFrame(*frame.mapped().sequence);
    const ICMCompletionProcRecord client = frame.mapped().client;
    RecycleFrameNode(std::move(frame));
    client.completionProc(err, flag, client.completionRefCon);
}

CodecDecompressParams DestinationParams(ImageDescriptionHandle desc, CGrafPtr port) {
    CodecDecompressParams params;
    params.imageDescription = desc;
    params.port = port;
    params.finalDestinationPort = port;
    params.dstPixMap = **GetPortPixMap(port);
    params.dstRect = params.dstPixMap.bounds;
    return params;
}

Component FirstDecompressorFor(ImageDescriptionHandle desc, CGrafPtr port);

// A type the candidate wants to draw from which another decompressor draws
// into the port: the candidate then draws into an intermediate of that type.
OSType TransferFormatFor(OSType** wanted, const CodecDecompressParams& params) {
    if (!wanted) return 0;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(wanted));
    if (MemError() != noErr) return 0;
    const Rect& bounds = params.dstRect;
    for (size_t i = 0; i < static_cast<size_t>(size) / sizeof(OSType) && (*wanted)[i] != 0; ++i) {
        const OSType format = (*wanted)[i];
        if (format < 64 || format == PixelFormatOf(params.dstPixMap)) continue;
        const quicktime::PixelsDescription description(format, bounds.right - bounds.left, bounds.bottom - bounds.top);
        if (description.get() && FirstDecompressorFor(description.get(), params.port)) return format;
    }
    return 0;
}

// Opens the candidate and keeps it when it prepares for the destination:
// pre-decompress succeeds and its wanted types take the port's format, or,
// where `transfer` is given, a format drawn into the port afterwards, which
// *transfer then names.
ComponentInstance TryCandidate(Component candidate, CodecDecompressParams& params, CodecCapabilities& capabilities,
                               OSType* transfer = nullptr) {
    ComponentInstance ci = nullptr;
    if (OpenAComponent(candidate, &ci) != noErr || !ci) return nullptr;
    CodecDecompressParams tried = params;
    capabilities = {};
    tried.capabilities = &capabilities;
    if (ImageCodecPreDecompress(ci, &tried) == noErr) {
        if (WantsFormat(tried.wantedDestinationPixelTypes, PixelFormatOf(tried.dstPixMap))) {
            params = tried;
            return ci;
        }
        if (transfer && (*transfer = TransferFormatFor(tried.wantedDestinationPixelTypes, tried)) != 0) {
            params = tried;
            return ci;
        }
    }
    CloseComponent(ci);
    return nullptr;
}

// A codec named by the caller may draw into the port through an
// intermediate of a type it wants (*transfer names it then); a codec
// chosen by type must draw the port's format itself.
ComponentInstance ChooseDecompressor(Component codec, CodecType cType, CodecDecompressParams& params,
                                     CodecCapabilities& capabilities, Component* chosen, OSType* transfer) {
    if (!quicktime::detail::IsCodecChoice(codec)) return TryCandidate(codec, params, capabilities, transfer);
    ComponentDescription looking;
    looking.componentType = decompressorComponentType;
    looking.componentSubType = cType;
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
        if (ComponentInstance ci = TryCandidate(c, params, capabilities)) {
            if (chosen) *chosen = c;
            return ci;
        }
    }
    return nullptr;
}

Component FirstDecompressorFor(ImageDescriptionHandle desc, CGrafPtr port) {
    CodecDecompressParams params = DestinationParams(desc, port);
    CodecCapabilities capabilities;
    Component chosen = nullptr;
    const ComponentInstance ci = ChooseDecompressor(anyCodec, (*desc)->cType, params, capabilities, &chosen, nullptr);
    if (!ci) return nullptr;
    CloseComponent(ci);
    return chosen;
}

}  // namespace

namespace quicktime::detail {

Component DecompressorFor(ImageDescriptionHandle desc, CGrafPtr port) {
    if (!desc || !*desc || !port) return nullptr;
    return FirstDecompressorFor(desc, port);
}

}  // namespace quicktime::detail

OSErr DecompressSequenceBeginS(ImageSequence* seqID, ImageDescriptionHandle desc, Ptr data, int32_t dataSize,
                               CGrafPtr port, GDHandle, const Rect*, MatrixRecord* matrix, int16_t, RgnHandle,
                               CodecFlags, CodecQ accuracy, DecompressorComponent codec) {
    if (!seqID) return paramErr;
    *seqID = 0;
    if (!desc || !*desc || !port) return paramErr;
    if (GetHandleSize(reinterpret_cast<Handle>(desc)) < static_cast<Size>(sizeof(ImageDescription))) return paramErr;

    CodecDecompressParams params = DestinationParams(desc, port);
    params.data = data;
    params.bufferSize = dataSize;
    params.matrix = matrix;
    params.accuracy = accuracy;

    CodecCapabilities capabilities;
    OSType transfer = 0;
    const ComponentInstance ci = ChooseDecompressor(codec, (*desc)->cType, params, capabilities, nullptr, &transfer);
    if (!ci) return noCodecErr;

    // The codec draws into an intermediate: the smaller one it asked for, or
    // one of the type it draws, which is then drawn into the port.
    const bool scaling = (capabilities.flags & codecWantsSpecialScaling) && params.requestedBufferWidth > 0 &&
                         params.requestedBufferHeight > 0;
    GWorldPtr intermediate = nullptr;
    ImageSequence transferSequence = 0;
    std::unique_ptr<quicktime::PixelsDescription> transferPixels;
    if (scaling || transfer) {
        const Rect bounds = scaling ? Rect{0, 0, params.requestedBufferHeight, params.requestedBufferWidth}
                                    : Rect{0, 0, static_cast<int16_t>(params.dstRect.bottom - params.dstRect.top),
                                           static_cast<int16_t>(params.dstRect.right - params.dstRect.left)};
        OSErr err = QTNewGWorld(&intermediate, transfer ? transfer : PixelFormatOf(params.dstPixMap), &bounds);
        if (err == noErr && transfer) {
            transferPixels = std::make_unique<quicktime::PixelsDescription>(transfer, bounds.right, bounds.bottom);
            err = transferPixels->get() ? transferPixels->TakeColoursOf(desc) : MemError();
            if (err == noErr) {
                err = DecompressSequenceBeginS(&transferSequence, transferPixels->get(), nullptr, 0, port, nullptr,
                                               nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec);
            }
        }
        if (err != noErr) {
            DisposeGWorld(intermediate);
            CloseComponent(ci);
            return err;
        }
        params.port = intermediate;
        params.dstPixMap = **GetGWorldPixMap(intermediate);
        params.dstRect = bounds;
    }
    params.capabilities = nullptr;
    auto sequence = std::make_shared<DecompressSequence>(ci, params, intermediate, port, transferSequence,
                                                         std::move(transferPixels));
    sequence->capabilities = capabilities;
    const ImageSequence id = quicktime::detail::AddSequence(sequence);
    sequence->params.sequence = id;
    *seqID = id;
    return noErr;
}

OSErr DecompressSequenceFrameWhen(ImageSequence seqID, Ptr data, int32_t dataSize, CodecFlags inFlags,
                                  CodecFlags* outFlags, ICMCompletionProcRecord* asyncCompletionProc,
                                  const ICMFrameTimeRecord* frameTime) {
    if (outFlags) *outFlags = 0;
    const auto sequence = quicktime::detail::FindSequence<DecompressSequence>(seqID);
    if (!sequence) return paramErr;

    CodecDecompressParams request = sequence->params;
    request.data = data;
    request.bufferSize = dataSize;
    request.frameNumber = ++sequence->frameNumber;
    request.conditionFlags = inFlags | codecConditionFirstBand | codecConditionLastBand;
    request.capabilities = &sequence->capabilities;

    const bool async = asyncCompletionProc && asyncCompletionProc->completionProc;
    if (!async) {
        ICMFrameTimeRecord time;
        if (frameTime) {
            time = *frameTime;
            request.frameTime = &time;
        }
        const auto err = static_cast<OSErr>(ImageCodecBandDecompress(sequence->codec(), &request));
        if (err == noErr) FinishFrame(*sequence);
        return err;
    }

    // The codec may hold on to the request until it completes the frame.
    CodecDecompressParams* params = nullptr;
    {
        std::lock_guard guard(SequenceTableLock());
        const intptr_t number = NextFrameNumber();
        FrameInFlight& frame = AddFrameInFlight(number);
        frame.id = seqID;
        frame.sequence = sequence;
        frame.params = request;
        frame.client = *asyncCompletionProc;
        if (frameTime) {
            frame.frameTime = *frameTime;
            frame.params.frameTime = &frame.frameTime;
        }
        frame.params.completionProcRecord = {CompleteFrameInFlight, number};
        params = &frame.params;
    }
    return static_cast<OSErr>(ImageCodecBandDecompress(sequence->codec(), params));
}

OSErr DecompressSequenceFrameS(ImageSequence seqID, Ptr data, int32_t dataSize, CodecFlags inFlags,
                               CodecFlags* outFlags, ICMCompletionProcRecord* asyncCompletionProc) {
    return DecompressSequenceFrameWhen(seqID, data, dataSize, inFlags, outFlags, asyncCompletionProc, nullptr);
}

void ICMDecompressComplete(ImageSequence, OSErr err, int16_t flag, ICMCompletionProcRecord* completionRtn) {
    // A frame of a sequence completes through the manager's own procedure;
    // a record the codec was given by someone else calls its own.
    if (completionRtn && completionRtn->completionProc) {
        completionRtn->completionProc(err, flag, completionRtn->completionRefCon);
    }
}

OSErr ICMSequenceLockBits(ImageSequence, PixMapPtr, int32_t) { return noErr; }

OSErr ICMSequenceUnlockBits(ImageSequence, int32_t) { return noErr; }

namespace quicktime::detail {

void ForgetFramesOfSequence(ImageSequence id) {
    std::vector<FrameTable::node_type> forgotten;
    {
        std::lock_guard guard(SequenceTableLock());
        auto& frames = TheFrames().inFlight;
        for (auto it = frames.begin(); it != frames.end();) {
            const auto next = std::next(it);
            if (it->second.id == id) forgotten.push_back(frames.extract(it));
            it = next;
        }
    }
}

}  // namespace quicktime::detail
