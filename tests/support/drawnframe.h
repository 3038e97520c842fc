// Frames of a movie as the platform's decompressors draw them, into worlds
// of a format the test names: what a road through other codecs is compared with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/quicktime/movietestsupport.h"
#include "quicktime/codecs/imagesequences.h"

namespace testsupport {

class DrawnFrame {
public:
    DrawnFrame(OSType format, int width, int height) {
        const Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        EXPECT_EQ(QTNewGWorld(&world_, format, &bounds), noErr);
    }
    ~DrawnFrame() { DisposeGWorld(world_); }
    DrawnFrame(const DrawnFrame&) = delete;
    DrawnFrame& operator=(const DrawnFrame&) = delete;

    const PixMap& Pixels() const { return **GetGWorldPixMap(world_); }
    const uint8_t* Row(int y) const {
        return reinterpret_cast<const uint8_t*>(Pixels().baseAddr) + static_cast<size_t>(y) * Pixels().rowBytes;
    }
    // Draws the sample of the description with whatever decompressor takes it.
    bool Draw(ImageDescriptionHandle desc, Handle sample, int32_t size) {
        ImageSequence sequence = 0;
        if (DecompressSequenceBeginS(&sequence, desc, nullptr, 0, world_, nullptr, nullptr, nullptr, 0, nullptr, 0,
                                     codecNormalQuality, anyCodec) != noErr)
            return false;
        const OSErr err = DecompressSequenceFrameS(sequence, *sample, size, 0, nullptr, nullptr);
        CDSequenceEnd(sequence);
        return err == noErr;
    }

private:
    GWorldPtr world_ = nullptr;
};

// The first `count` frames of the movie's video, each drawn in `format`.
inline std::vector<std::unique_ptr<DrawnFrame>> DrawMovieFrames(const std::string& path, OSType format,
                                                                int count) {
    std::vector<std::unique_ptr<DrawnFrame>> frames;
    movietest::ScopedMovie movie;
    EXPECT_EQ(movietest::OpenFromPath(path, movie.out()), noErr);
    if (!movie.get()) return frames;
    const Media media = movietest::MediaOfType(movie.get(), VideoMediaType);
    for (int i = 0; i < count; ++i) {
        movietest::ScopedHandle desc, sample;
        int32_t size = 0;
        TimeValue time = 0;
        SampleNumToMediaTime(media, i + 1, &time, nullptr);
        EXPECT_EQ(GetMediaSample(media, sample.get(), 0, &size, time, nullptr, nullptr,
                                 desc.as<SampleDescription>(), nullptr, 1, nullptr, nullptr),
                  noErr);
        auto** d = desc.as<ImageDescription>();
        frames.push_back(std::make_unique<DrawnFrame>(format, (*d)->width, (*d)->height));
        EXPECT_TRUE(frames.back()->Draw(d, sample.get(), size)) << "frame " << i;
    }
    return frames;
}

}  // namespace testsupport
