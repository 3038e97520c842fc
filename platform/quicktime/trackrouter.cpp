/*
 * Routes one track's frames through a decompression sequence into a destination port. Draw asks
 * Prepare for a sequence. Prepare keeps the current one while the sample description and
 * destination stay the same; otherwise it ends it and begins a new one, picking a decompressor
 * when the destination names a codec world. A failed setup is remembered, the destination is
 * painted grey, and the missing decompressor is logged once per codec type and pixel format. Each
 * frame is read into a ticket of a per-sequence ledger, which the codec completes. EndSequence
 * flushes, waits a bounded time for completions, then ends the sequence.
 */
#include "quicktime/trackrouter.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "foundation/log.h"
#include "quicktime/imagecodec.h"
#include "quicktime/imagesequences.h"
#include "quicktime/memory.h"
#include "quicktime/pixelformat.h"
#include "quicktime/sequencetable.h"

namespace quicktime {

namespace {

// How long an ending sequence waits for its codec's completions.
constexpr uint32_t kCompletionWaitTicks = 60;

// A grey pixel, repeated over each row, in the formats whose bytes we know.
struct GreyPattern {
    OSType format;
    uint8_t bytes[4];
    int size;
};
constexpr GreyPattern kGrey[] = {
    {k32ARGBPixelFormat, {0xFF, 0x80, 0x80, 0x80}, 4},
    {k32RGBAPixelFormat, {0x80, 0x80, 0x80, 0xFF}, 4},
    {k2vuyPixelFormat, {0x80, 0x80, 0x80, 0x80}, 4},
};

void FillGrey(CGrafPtr port) {
    const PixMap& pm = **GetPortPixMap(port);
    const GreyPattern* grey = nullptr;
    for (const GreyPattern& g : kGrey) {
        // Formats in the table are distinct, so at most one entry matches.
        if (g.format == pm.pixelFormat) grey = &g;
    }
    if (!grey || !pm.baseAddr) return;
    // Counts only the bytes of the visible pixels, not the padded row. Example: a 2vuy row 3
    // pixels wide is 6 bytes, so one 4-byte pattern fits and the last 2 bytes keep their value.
    const int64_t rowBytes = static_cast<int64_t>(pm.bounds.right - pm.bounds.left) * pm.pixelSize / 8;
    for (int64_t y = 0; y < pm.bounds.bottom - pm.bounds.top; ++y) {
        char* row = pm.baseAddr + y * pm.rowBytes;
        for (int64_t x = 0; x + grey->size <= rowBytes; x += grey->size) std::memcpy(row + x, grey->bytes, static_cast<size_t>(grey->size));
    }
}

std::string Code(OSType code) {
    // Prints the four characters of the code, highest byte first.
    return fnd::format("%c%c%c%c", static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                       static_cast<char>(code >> 8), static_cast<char>(code));
}

// Said once per codec type and destination format, not once a frame.
void ReportNoDecompressor(CodecType type, OSType destination, OSErr err) {
    static std::mutex lock;
    static std::set<std::pair<CodecType, OSType>> reported;
    {
        std::lock_guard guard(lock);
        // emplace reports false for a pair already logged; the log call itself runs outside the
        // lock.
        if (!reported.emplace(type, destination).second) return;
    }
    fnd::log(fnd::format("No decompressor draws '%s' pictures into '%s' (error %d); they show grey.",
                         Code(type).c_str(), Code(destination).c_str(), err));
}

}  // namespace

bool TrackRouter::Prepare(uint32_t description, const FrameDestination& destination, TimeBase tb) {
    // Both outcomes are cached: after a failure with the same description and destination, this
    // returns false at once without retrying, so Draw just paints grey.
    if (description == description_ && destination == destination_ && (sequence_ || failed_)) return sequence_ != 0;
    // EndSequence clears failed_, so a new description or destination gets a fresh attempt.
    EndSequence();
    description_ = description;
    destination_ = destination;
    descriptionHandle_ = CopyTrackDescription(movie_, track_, description);
    OSErr err = descriptionHandle_ ? noErr : paramErr;
    // Without a codec world, anyCodec lets the sequence choose the decompressor.
    Component codec = anyCodec;
    if (err == noErr && destination.codecWorld) {
        codec = detail::DecompressorFor(descriptionHandle_, destination.codecWorld);
        if (!codec) err = noCodecErr;
    }
    if (err == noErr) {
        err = DecompressSequenceBeginS(&sequence_, descriptionHandle_, nullptr, 0, destination.port, nullptr, nullptr,
                                       nullptr, 0, nullptr, 0, codecNormalQuality, codec);
    }
    if (err != noErr) {
        failed_ = true;
        // The codec type is logged as 0 when the description could not be copied.
        ReportNoDecompressor(descriptionHandle_ ? (*descriptionHandle_)->cType : 0,
                             (**GetPortPixMap(destination.port)).pixelFormat, err);
        return false;
    }
    // Each new sequence gets its own ledger, so tickets from an ended sequence never mix with new
    // ones.
    ledger_ = std::make_shared<FrameLedger>();
    CDSequenceSetTimeBase(sequence_, tb);
    return true;
}

void TrackRouter::Draw(const TrackFrame& frame, const FrameDestination& destination, TimeBase tb,
                       const ICMFrameTimeRecord* when) {
    shown = frame;
    // drewNow_ is true only when no scheduled time is given.
    drewNow_ = when == nullptr;
    if (!Prepare(frame.description, destination, tb)) {
        FillGrey(destination.port);
        return;
    }
    FrameLedger::Ticket ticket;
    int32_t size = 0;
    if (ReadTrackSample(movie_, track_, frame.sample, *ledger_, &ticket, &size) != noErr) return;
    // The codec completes the frame through the ticket, now or later; a
    // refusal it may not complete is settled here.
    if (DecompressSequenceFrameWhen(sequence_, ticket.data, size, 0, nullptr, &ticket.completion, when) != noErr) {
        ledger_->Settle(ticket.id);
    }
}

void TrackRouter::Flush() {
    // Flushes only when completions are still outstanding.
    if (sequence_ && InFlight() > 0) CDSequenceFlush(sequence_);
}

void TrackRouter::EndSequence() {
    if (sequence_) {
        Flush();
        // Waits in 1 ms sleeps while frames are in flight, for at most kCompletionWaitTicks ticks,
        // before ending the sequence.
        const uint32_t deadline = TickCount() + kCompletionWaitTicks;
        while (InFlight() > 0 && TickCount() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CDSequenceEnd(sequence_);
        sequence_ = 0;
    }
    // Once the wait is over, any tickets left are given to the ledger's Abandon before it is
    // dropped; the next Prepare makes a fresh ledger.
    if (ledger_) ledger_->Abandon();
    ledger_.reset();
    // DisposeHandle accepts null, so this also runs when no description was copied.
    DisposeHandle(reinterpret_cast<Handle>(descriptionHandle_));
    descriptionHandle_ = nullptr;
    // Clearing failed_ means the next Prepare attempts setup again.
    failed_ = false;
}

}  // namespace quicktime
