/*
 * Keeps one process-wide table from sequence identifiers to shared sequence objects behind a
 * single mutex, and builds the CDSequence calls on it. Ending a sequence takes it out of the table
 * first, then closes its codec and drops the frames kept for it. The other calls look the sequence
 * up and forward to its codec only when the codec says it handles the selector.
 */
#include "quicktime/codecs/sequencetable.h"

#include <unordered_map>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"

namespace quicktime::detail {

namespace {

struct Table {
    // Pre-incremented before use, so the first identifier is 1 and 0 is never handed out.
    ImageSequence lastID = 0;
    std::unordered_map<ImageSequence, std::shared_ptr<Sequence>> sequences;
};

Table& TheTable() {
    // A function-local static, so the table is built on first use.
    static Table table;
    return table;
}

}  // namespace

std::mutex& SequenceTableLock() {
    static std::mutex lock;
    return lock;
}

ImageSequence AddSequence(std::shared_ptr<Sequence> sequence) {
    std::lock_guard guard(SequenceTableLock());
    Table& table = TheTable();
    const ImageSequence id = ++table.lastID;
    table.sequences.emplace(id, std::move(sequence));
    return id;
}

// The returned shared pointer keeps the sequence alive after the lock is released, even if it is
// removed meanwhile.
std::shared_ptr<Sequence> FindAnySequence(ImageSequence id) {
    std::lock_guard guard(SequenceTableLock());
    const auto& sequences = TheTable().sequences;
    const auto it = sequences.find(id);
    return it == sequences.end() ? nullptr : it->second;
}

std::shared_ptr<Sequence> RemoveSequence(ImageSequence id) {
    std::lock_guard guard(SequenceTableLock());
    auto& sequences = TheTable().sequences;
    const auto it = sequences.find(id);
    if (it == sequences.end()) return nullptr;
    // Moved out before the erase, so the caller gets the table's reference rather than a dangling
    // one.
    auto sequence = std::move(it->second);
    sequences.erase(it);
    return sequence;
}

}  // namespace quicktime::detail

OSErr CDSequenceEnd(ImageSequence seqID) {
    // Removal comes first, so a second end of the same identifier answers paramErr instead of
    // closing the codec twice.
    const auto sequence = quicktime::detail::RemoveSequence(seqID);
    if (!sequence) return paramErr;
    // Runs after RemoveSequence has released the table lock, so the codec's close routine never
    // runs under it.
    CloseComponent(sequence->codec());
    quicktime::detail::ForgetFramesOfSequence(seqID);
    return noErr;
}

namespace {

// A codec without the selector is idle and has nothing to be told.
template <typename Call>
OSErr CallSequenceCodec(ImageSequence seqID, int16_t selector, Call call) {
    const auto sequence = quicktime::detail::FindAnySequence(seqID);
    if (!sequence) return paramErr;
    // Any answer of zero or below, including a negative error, counts as not handled and gives
    // noErr.
    if (CallComponentCanDo(sequence->codec(), selector) <= 0) return noErr;
    return static_cast<OSErr>(call(sequence->codec()));
}

}  // namespace

OSErr CDSequenceSetTimeBase(ImageSequence seqID, void* base) {
    return CallSequenceCodec(seqID, kImageCodecSetTimeBaseSelect,
                             [&](ComponentInstance ci) { return ImageCodecSetTimeBase(ci, base); });
}

OSErr CDSequenceFlush(ImageSequence seqID) {
    return CallSequenceCodec(seqID, kImageCodecFlushSelect, [](ComponentInstance ci) { return ImageCodecFlush(ci); });
}

OSErr CDSequenceBusy(ImageSequence seqID) {
    return CallSequenceCodec(seqID, kImageCodecBusySelect,
                             [&](ComponentInstance ci) { return ImageCodecBusy(ci, seqID); });
}
