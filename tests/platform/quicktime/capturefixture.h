// A capture into a movie file for the tests: a movie made with its storage
// whose one 'v210' track writes each frame into the file as it is added,
// and frames that differ in every byte from one to the next. The capture
// answers failures rather than checking them, so that a forked child may
// capture with it and report through its exit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "movietestsupport.h"
#include "support/description.h"

namespace capturetest {

using movietest::FrameShape;

constexpr TimeScale kScale = 30000;
constexpr TimeValue kFrameDuration = 1001;

// Frame n's bytes.
inline void DrawFrame(uint8_t* into, size_t bytes, uint32_t n) {
    uint64_t x = n * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < bytes; i += 8) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        std::memcpy(into + i, &x, std::min<size_t>(8, bytes - i));
    }
}

inline moviefixture::Bytes Frame(FrameShape shape, uint32_t n) {
    moviefixture::Bytes frame(shape.Bytes());
    DrawFrame(frame.data(), frame.size(), n);
    return frame;
}

class Capture {
public:
    Capture(const std::string& path, FrameShape shape) : shape_(shape), description_('v210', shape.width, shape.height) {
        if (QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &ref_, &refType_) != noErr ||
            CreateMovieStorage(ref_, refType_, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile, &storage_,
                               movie_.out()) != noErr) {
            return;
        }
        track_ = NewMovieTrack(movie_.get(), shape.width << 16, shape.height << 16, 0);
        media_ = track_ ? NewTrackMedia(track_, VideoMediaType, kScale, ref_, refType_) : nullptr;
    }
    ~Capture() {
        if (storage_) CloseMovieStorage(storage_);
        DisposeHandle(ref_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Whether the movie and its track were made.
    bool ok() const { return media_ != nullptr; }
    OSErr Add(const uint8_t* frame) {
        return AddMediaSample2(media_, frame, shape_.Bytes(), kFrameDuration, 0,
                               reinterpret_cast<SampleDescriptionHandle>(description_.get()), 1, 0, nullptr);
    }
    OSErr AddFrame(uint32_t n) { return Add(Frame(shape_, n).data()); }
    // The track shows every frame added so far.
    OSErr ShowAll() { return InsertMediaIntoTrack(track_, 0, 0, GetMediaDuration(media_), fixed1); }
    OSErr Save() { return AddMovieToStorage(movie_.get(), storage_); }
    OSErr SaveInPlace() { return UpdateMovieInStorage(movie_.get(), storage_); }
    Media media() const { return media_; }
    Movie movie() const { return movie_.get(); }

private:
    FrameShape shape_;
    testsupport::Description description_;
    Handle ref_ = nullptr;
    OSType refType_ = 0;
    DataHandler storage_ = nullptr;
    movietest::ScopedMovie movie_;
    Track track_ = nullptr;
    Media media_ = nullptr;
};

// Puts `bytes` at `path`, in place of anything there.
inline void WriteAll(const std::string& path, const moviefixture::Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The first of the media's first `count` frames that is not the frame of its
// number (with the error reading it, if any); `count` when all are.
inline uint32_t FirstFrameDiffering(Media media, FrameShape shape, uint32_t count, OSErr* err) {
    movietest::ScopedHandle data;
    for (uint32_t n = 0; n < count; ++n) {
        const moviefixture::Bytes expected = Frame(shape, n);
        *err = GetMediaSample(media, data.get(), 0, nullptr, TimeValue(n) * kFrameDuration, nullptr, nullptr, nullptr,
                              nullptr, 1, nullptr, nullptr);
        const auto* bytes = reinterpret_cast<const uint8_t*>(*data.get());
        if (*err != noErr || size_t(GetHandleSize(data.get())) != expected.size() ||
            !std::equal(expected.begin(), expected.end(), bytes)) {
            return n;
        }
    }
    return count;
}

// Whether the media's frames are frames 0 to count - 1.
inline void ExpectFrames(Media media, FrameShape shape, uint32_t count, const std::string& what) {
    EXPECT_EQ(GetMediaSampleCount(media), int32_t(count)) << what;
    OSErr err = noErr;
    const uint32_t differs = FirstFrameDiffering(media, shape, count, &err);
    if (differs < count) ADD_FAILURE() << what << ": frame " << differs << " differs (" << err << ")";
}

// The same, answered, for a child process whose failures reach no test.
inline bool FramesAre(Media media, FrameShape shape, uint32_t count) {
    OSErr err = noErr;
    return GetMediaSampleCount(media) == int32_t(count) && FirstFrameDiffering(media, shape, count, &err) == count;
}

}  // namespace capturetest
