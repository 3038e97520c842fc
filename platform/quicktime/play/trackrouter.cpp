#include "quicktime/play/trackrouter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "foundation/log.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/codecs/sequencetable.h"

namespace quicktime {

namespace {

// How long an ending sequence waits for its codec's completions.
constexpr std::chrono::seconds kCompletionWait{1};

// Polls until `done` answers true or `longest` has passed.
template <typename Done>
void AwaitAtMost(std::chrono::milliseconds longest, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The errors a codec refuses one frame with, the frames after it still
// welcome: its queue full, the sample damaged, a rate it cannot keep. Any
// other is the output's failure.
constexpr OSErr kFrameRefusals[] = {codecCantQueueErr, codecErr, codecCantWhenErr};

// A format below 64 is a pixel depth (32 is ARGB), not four characters.
std::string Code(OSType code) {
    if (code < 64) return fnd::format("%u", code);
    return fnd::format("%c%c%c%c", static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                       static_cast<char>(code >> 8), static_cast<char>(code));
}

// Said once per codec type and destination format, not once a frame, with
// why the decode stage would not draw them where it could have.
void ReportNoDecompressor(CodecType type, OSType destination, OSErr err, const std::string& stageProblem) {
    static std::mutex lock;
    static std::set<std::pair<CodecType, OSType>> reported;
    {
        std::lock_guard guard(lock);
        if (!reported.emplace(type, destination).second) return;
    }
    fnd::log(fnd::format("No decompressor draws '%s' pictures into '%s' (error %d)%s; they show grey.",
                         Code(type).c_str(), Code(destination).c_str(), err,
                         stageProblem.empty() ? "" : (", and " + stageProblem).c_str()));
}

}  // namespace

bool TrackRouter::Prepare(uint32_t description, const FrameDestination& destination, TimeBase tb) {
    if (description == description_ && destination == destination_ && (sequence_ || undecompressed_.err != noErr))
        return sequence_ != 0;
    EndSequence();
    description_ = description;
    destination_ = destination;
    descriptionHandle_ = CopyTrackDescription(movie_, track_, description);
    // The world the codec must draw: the output's, when the frames go to its echo port.
    const CGrafPtr drawn = destination.codecWorld ? destination.codecWorld : destination.port;
    OSErr err = descriptionHandle_ ? Begin(descriptionHandle_, destination) : paramErr;
    std::string stageProblem;
    if (err != noErr && descriptionHandle_) {
        // No codec there takes the samples: one that draws them into a
        // picture it takes may.
        auto stage = std::make_unique<DecodeStage>(descriptionHandle_, drawn);
        stageProblem = stage->Problem();
        if (stage->Found()) {
            err = Begin(stage->Picture(), destination, stage->Drawer());
            if (err == noErr) stage_ = std::move(stage);
        }
    }
    if (err != noErr) {
        undecompressed_ = {descriptionHandle_ ? (*descriptionHandle_)->cType : 0, err};
        ReportNoDecompressor(undecompressed_.type, (**GetPortPixMap(drawn)).pixelFormat, err, stageProblem);
        // A world whose grey is not drawn here (an output's) is handed grey
        // pictures in their place, so that its card shows grey as the
        // window does, not what its frame memory held.
        if (KnowsGrey(drawn)) return false;
        auto grey = std::make_unique<DecodeStage>(drawn);
        if (!grey->Found() || Begin(grey->Picture(), destination, grey->Drawer()) != noErr) return false;
        stage_ = std::move(grey);
    }
    ledger_ = std::make_shared<FrameLedger>();
    CDSequenceSetTimeBase(sequence_, tb);
    return true;
}

OSErr TrackRouter::Begin(ImageDescriptionHandle desc, const FrameDestination& destination, Component codec) {
    if (!codec && destination.codecWorld) {
        codec = detail::DecompressorFor(desc, destination.codecWorld);
        if (!codec) return noCodecErr;
    }
    return DecompressSequenceBeginS(&sequence_, desc, nullptr, 0, destination.port, nullptr, nullptr, nullptr, 0,
                                    nullptr, 0, codecNormalQuality, codec);
}

// The frame's bytes into a new ticket of the ledger: its sample, or the
// picture the stage draws from it.
OSErr TrackRouter::Read(const TrackFrame& frame, FrameLedger::Ticket* ticket, int32_t* size) {
    if (!stage_) return ReadTrackSample(movie_, track_, frame.sample, *ledger_, ticket, size);
    *ticket = ledger_->Issue(stage_->PictureBytes());
    const OSErr err = stage_->DrawSample(movie_, track_, frame.sample, ticket->data);
    if (err != noErr) {
        ledger_->Settle(ticket->id);
        return err;
    }
    *size = static_cast<int32_t>(stage_->PictureBytes());
    return noErr;
}

void TrackRouter::Draw(const TrackFrame& frame, const FrameDestination& destination, TimeBase tb,
                       const ICMFrameTimeRecord* when) {
    shown = frame;
    drewNow_ = when == nullptr;
    refused_ = answered_ = false;
    failure_ = noErr;
    if (!Prepare(frame.description, destination, tb)) {
        FillGrey(destination.port);
        return;
    }
    FrameLedger::Ticket ticket;
    int32_t size = 0;
    if (Read(frame, &ticket, &size) != noErr) return;
    // The codec completes the frame through the ticket, now or later; a
    // refusal it may not complete is settled here.
    const OSErr err = DecompressSequenceFrameWhen(sequence_, ticket.data, size, 0, nullptr, &ticket.completion, when);
    answered_ = true;
    if (err != noErr) {
        ledger_->Settle(ticket.id);
        if (err == codecErr) {
            // Not late: the sample cannot make its picture (a damaged one,
            // or one shorter than its picture), now or at any time.
            const ImageDescription& d = **descriptionHandle_;
            undrawn_.Failed(frame.sample, fnd::format("The track's sample %u, of %d bytes, cannot make its %dx%d "
                                                      "'%s' picture (error %d); it is not shown.",
                                                      frame.sample + 1, size, d.width, d.height,
                                                      Code(d.cType).c_str(), err));
        } else if (std::find(std::begin(kFrameRefusals), std::end(kFrameRefusals), err) == std::end(kFrameRefusals)) {
            failure_ = err;
        }
    }
    refused_ = when != nullptr && err != codecErr && ledger_->Settled(ticket.id);
    // A frame refused as late was never looked at.
    if (err == noErr && !refused_) undrawn_.Drawn(frame.sample);
}

void TrackRouter::Flush() {
    if (sequence_ && InFlight() > 0) CDSequenceFlush(sequence_);
}

void TrackRouter::EndPlay() {
    if (sequence_) CDSequenceFlush(sequence_);
}

void TrackRouter::EndSequence() {
    if (sequence_) {
        Flush();
        AwaitAtMost(kCompletionWait, [&] { return InFlight() == 0; });
        CDSequenceEnd(sequence_);
        sequence_ = 0;
    }
    if (ledger_) ledger_->Abandon();
    ledger_.reset();
    stage_.reset();
    DisposeHandle(reinterpret_cast<Handle>(descriptionHandle_));
    descriptionHandle_ = nullptr;
    undecompressed_ = {};
}

}  // namespace quicktime
