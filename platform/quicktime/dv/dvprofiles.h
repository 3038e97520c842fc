// The DV and DVCPRO HD profiles the platform's codecs code, one row per
// compression type: the coded raster, the raster the pictures are shown at,
// the chroma sampling and the size of a frame, which is always whole DIF
// sequences of 12000 bytes, channel after channel.
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

namespace quicktime::dv {

enum class Sampling { k411, k420, k422 };

struct Profile {
    OSType type;
    int codedWidth, codedHeight;
    int displayWidth, displayHeight;
    Sampling sampling;
    int32_t frameSize;
    // The frame period, which picks the profile among those of one raster.
    int periodNumerator, periodDenominator;
    bool interlaced;
    // libavcodec's slice threads for the coder: the HD rasters need them to
    // code a frame inside its period; SD stays on the calling thread.
    int sliceThreads;
    const char* name;
};

constexpr int32_t kDIFSequenceSize = 12000;
constexpr int kHDSliceThreads = 4;

// Each type names its rate: 'dvhp' is the 59.94 Hz 720p profile, 'dvhq' the
// 50 Hz one.
constexpr Profile kProfiles[] = {
    {'dvc ', 720, 480, 720, 480, Sampling::k411, 120000, 1001, 30000, true, 1, "DV - NTSC"},
    {'dvcp', 720, 576, 720, 576, Sampling::k420, 144000, 1, 25, true, 1, "DV - PAL"},
    {'dvpp', 720, 576, 720, 576, Sampling::k411, 144000, 1, 25, true, 1, "DVCPRO - PAL"},
    {'dv5n', 720, 480, 720, 480, Sampling::k422, 240000, 1001, 30000, true, 1, "DVCPRO50 - NTSC"},
    {'dv5p', 720, 576, 720, 576, Sampling::k422, 288000, 1, 25, true, 1, "DVCPRO50 - PAL"},
    {'dvh6', 1280, 1080, 1920, 1080, Sampling::k422, 480000, 1001, 30000, true, kHDSliceThreads, "DVCPRO HD 1080i60"},
    {'dvh5', 1440, 1080, 1920, 1080, Sampling::k422, 576000, 1, 25, true, kHDSliceThreads, "DVCPRO HD 1080i50"},
    {'dvhp', 960, 720, 1280, 720, Sampling::k422, 240000, 1001, 60000, false, kHDSliceThreads, "DVCPRO HD 720p"},
    {'dvhq', 960, 720, 1280, 720, Sampling::k422, 288000, 1, 50, false, kHDSliceThreads, "DVCPRO HD 720p50"},
};

// The profile of a type; null for a type that is not DV.
const Profile* FindProfile(OSType type);

}  // namespace quicktime::dv
