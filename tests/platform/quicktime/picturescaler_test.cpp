// The picture scaler writes only the destination's pixels: libswscale draws
// whole vectors, so it is given rows of its own to spare.
#include <gtest/gtest.h>

#include <vector>

#include "quicktime/pictures/picturedecoder.h"
#include "support/guardedframe.h"

using quicktime::DecompressDestination;
using quicktime::pictures::Colours;
using quicktime::pictures::Planes;
using quicktime::pictures::PictureScaler;

TEST(PictureScaler, WritesNothingPastTheDestinationsPixels) {
    struct Format { OSType type; int bytesPerPixel; };
    constexpr Format kDestinations[] = {{k2vuyPixelFormat, 2}, {k32ARGBPixelFormat, 4}};
    PictureScaler scaler;
    for (const Format& format : kDestinations) {
        for (const int width : {2, 6, 14, 34, 62}) {
            for (const int height : {1, 3, 17}) {
                // A '2vuy' picture of about twice the size, in a source guarded as tightly.
                const int sourceWidth = width * 2 + 2, sourceHeight = height * 2 + 1;
                testsupport::GuardedFrame source(size_t(sourceHeight), size_t(sourceWidth) * 2, size_t(sourceWidth) * 2);
                source.FillRandom(uint32_t(width * 100 + height));
                Planes planes;
                planes.data[0] = source.data();
                planes.strides[0] = sourceWidth * 2;
                planes.format = AV_PIX_FMT_UYVY422;
                planes.width = sourceWidth;
                planes.height = sourceHeight;
                const size_t rowBytes = size_t(width) * size_t(format.bytesPerPixel);
                testsupport::GuardedFrame destination(size_t(height), rowBytes, rowBytes);
                destination.FillCanary();
                const DecompressDestination to{destination.data(), int(rowBytes), width, height, format.type};
                EXPECT_EQ(scaler.Scale(planes, Colours{}, to), noErr) << width << "x" << height;
                EXPECT_TRUE(destination.CanaryOutside(0, size_t(height), 0, rowBytes)) << width << "x" << height;
            }
        }
    }
}
