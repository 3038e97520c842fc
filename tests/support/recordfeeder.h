// Decompress records built as the playback codec builds them, each with a
// completion callback that counts, per source frame, how often it ran and
// with what error and skip flag. Callbacks may run on the Muxer's thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "componentsupport/runtime/decompressrecord.h"

namespace testsupport {

class RecordFeeder {
public:
    struct Completion {
        int count = 0;
        int16_t error = 0;
        bool skipped = false;
    };

    RecordFeeder() { Current() = this; }
    ~RecordFeeder() { Current() = nullptr; }
    RecordFeeder(const RecordFeeder&) = delete;
    RecordFeeder& operator=(const RecordFeeder&) = delete;

    // A source frame of the size and format whose pixels are all `fill`;
    // its id is its position in the order made, from 1.
    QYX::Brisa::DecompressRecord Frame(uint32_t width, uint32_t height, OSType format, uint32_t rowBytes,
                                       uint8_t fill = 0x80) {
        auto& pixels = buffers_.emplace_back(std::make_unique<std::vector<char>>(size_t{rowBytes} * height,
                                                                                 static_cast<char>(fill)));
        QYX::Brisa::DecompressRecord r{};
        r.srcData = pixels->data();
        r.srcDataSize = static_cast<uint32_t>(pixels->size());
        r.srcWidth = width;
        r.srcHeight = height;
        r.srcFormat = format;
        r.srcRowBytes = rowBytes;
        r.direction = 1;
        r.dpxByteOrder = 1;
        r.completionCallback = Completed;
        r.codecRefCon = reinterpret_cast<void*>(static_cast<intptr_t>(buffers_.size()));
        return r;
    }
    // Timed at value in scale, one frame long, at the rate.
    QYX::Brisa::DecompressRecord Timed(QYX::Brisa::DecompressRecord r, int64_t value, int32_t duration,
                                       TimeScale scale, Fixed rate = 0x10000) {
        r.async = 1;
        r.frameTime.value = wide::from(value);
        r.frameTime.duration = duration;
        r.frameTime.scale = scale;
        r.frameTime.rate = rate;
        r.endTime = value + duration;
        return r;
    }
    static int IdOf(const QYX::Brisa::DecompressRecord& r) {
        return static_cast<int>(reinterpret_cast<intptr_t>(r.codecRefCon));
    }
    std::vector<char>& Pixels(int id) { return *buffers_.at(static_cast<size_t>(id - 1)); }

    Completion Of(int id) const {
        std::lock_guard guard(lock_);
        const auto it = completions_.find(id);
        return it == completions_.end() ? Completion{} : it->second;
    }
    int Made() const { return static_cast<int>(buffers_.size()); }
    // Frames whose callback ran other than exactly once.
    std::vector<int> NotCompletedOnce() const {
        std::vector<int> wrong;
        for (int id = 1; id <= Made(); ++id)
            if (Of(id).count != 1) wrong.push_back(id);
        return wrong;
    }

private:
    static RecordFeeder*& Current() {
        static RecordFeeder* current = nullptr;
        return current;
    }
    static void Completed(QYX::Brisa::DecompressRecord* r) {
        RecordFeeder* feeder = Current();
        std::lock_guard guard(feeder->lock_);
        Completion& c = feeder->completions_[IdOf(*r)];
        ++c.count;
        c.error = r->error;
        c.skipped = r->skipped != 0;
    }

    mutable std::mutex lock_;
    std::map<int, Completion> completions_;
    std::vector<std::unique_ptr<std::vector<char>>> buffers_;
};

}  // namespace testsupport
