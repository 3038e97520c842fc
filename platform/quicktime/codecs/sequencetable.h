// The table of live compression and decompression sequences, shared by both
// kinds. Entries are held by shared pointers, so a sequence that a codec's
// thread is still completing outlives its removal from the table.
#pragma once

#include <memory>
#include <mutex>

#include "quicktime/components/components.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/types.h"

namespace quicktime::detail {

// Each kind names itself as kKind, so that a lookup of one kind checks a
// field rather than walking the type information on every frame.
enum class SequenceKind { kCompress, kDecompress };

class Sequence {
public:
    Sequence(ComponentInstance codec, SequenceKind kind) : codec_(codec), kind_(kind) {}
    virtual ~Sequence() = default;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    ComponentInstance codec() const { return codec_; }
    SequenceKind kind() const { return kind_; }

private:
    ComponentInstance codec_;
    SequenceKind kind_;
};

// Whether a sequence is asked for a codec of the type rather than a given one.
inline bool IsCodecChoice(Component codec) { return codec == anyCodec || codec == bestSpeedCodec; }

// The one lock of the table; taken only for the table's own bookkeeping,
// never while a codec or a completion procedure runs.
std::mutex& SequenceTableLock();

// A new identifier (never reused) for the sequence.
ImageSequence AddSequence(std::shared_ptr<Sequence> sequence);

// The sequence of that identifier and kind, or null.
template <typename Kind>
std::shared_ptr<Kind> FindSequence(ImageSequence id);
std::shared_ptr<Sequence> FindAnySequence(ImageSequence id);

template <typename Kind>
std::shared_ptr<Kind> FindSequence(ImageSequence id) {
    std::shared_ptr<Sequence> sequence = FindAnySequence(id);
    if (!sequence || sequence->kind() != Kind::kKind) return nullptr;
    return std::static_pointer_cast<Kind>(std::move(sequence));
}

// Takes the sequence out of the table; null when there is none.
std::shared_ptr<Sequence> RemoveSequence(ImageSequence id);

// The decompressor a sequence of the description into the port takes when
// asked for any codec; null when none draws there.
Component DecompressorFor(ImageDescriptionHandle desc, CGrafPtr port);

// Called by CDSequenceEnd once the codec is closed, so frames a codec never
// completed are let go with their sequence.
void ForgetFramesOfSequence(ImageSequence id);

}  // namespace quicktime::detail
