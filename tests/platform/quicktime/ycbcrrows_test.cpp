// Our unscaled Y'CbCr rows against libswscale's exact path, which draws the
// same pictures when they are scaled: the bytes must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/pictures/picturedecoder.h"
#include "quicktime/pictures/ycbcrrows.h"
#include "quicktime/pixelformat.h"

using quicktime::DecompressDestination;
using quicktime::pictures::Colours;
using quicktime::pictures::kV210GroupBytes;
using quicktime::pictures::kV210GroupPixels;
using quicktime::pictures::Planes;
using quicktime::pictures::PictureScaler;
using quicktime::pictures::YCbCrRows;

namespace {

// A picture's samples, as 4:2:2 planes of up to ten bits.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> luma, cb, cr;
    uint16_t Y(int x, int y) const { return luma[static_cast<size_t>(y * width + x)]; }
    uint16_t Cb(int x, int y) const { return cb[static_cast<size_t>(y * width / 2 + x / 2)]; }
    uint16_t Cr(int x, int y) const { return cr[static_cast<size_t>(y * width / 2 + x / 2)]; }
};

enum class Fill { kRamps, kRandom };

// Ramps run through every code of legal luma and chroma across the picture;
// random samples take any code.
Picture MakePicture(int width, int height, int bits, Fill fill, uint32_t seed) {
    Picture p{width, height, {}, {}, {}};
    std::mt19937 random(seed);
    const int scale = 1 << (bits - 8);
    const auto sample = [&](int i, int low, int high) {
        return static_cast<uint16_t>(fill == Fill::kRandom ? random() % (1u << bits) : (low + i % (high - low + 1)) * scale);
    };
    for (int i = 0; i < width * height; ++i) p.luma.push_back(sample(i, 16, 235));
    for (int i = 0; i < width * height / 2; ++i) {
        p.cb.push_back(sample(i * 7, 16, 240));
        p.cr.push_back(sample(i * 3 + 50, 16, 240));
    }
    return p;
}

std::vector<uint8_t> As2vuy(const Picture& p, int rowBytes) {
    std::vector<uint8_t> frame(static_cast<size_t>(rowBytes) * p.height, 0x5A);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t* at = &frame[static_cast<size_t>(y * rowBytes + x * 2)];
            at[0] = static_cast<uint8_t>(x % 2 ? p.Cr(x, y) : p.Cb(x, y));
            at[1] = static_cast<uint8_t>(p.Y(x, y));
        }
    }
    return frame;
}

std::vector<uint8_t> AsV210(const Picture& p, int rowBytes) {
    std::vector<uint8_t> frame(static_cast<size_t>(rowBytes) * p.height, 0x5A);
    for (int y = 0; y < p.height; ++y) {
        for (int g = 0; g * kV210GroupPixels < p.width; ++g) {
            // Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5; a short last group
            // repeats the last pixel.
            uint32_t s[12];
            for (int i = 0; i < kV210GroupPixels; ++i) {
                const int x = std::min(g * kV210GroupPixels + i, p.width - 1);
                s[i * 2 + 1] = p.Y(x, y);
                if (i % 2 == 0) s[i * 2] = p.Cb(x, y), s[i * 2 + 2] = p.Cr(x, y);
            }
            for (int w = 0; w < 4; ++w) {
                store_le32(&frame[static_cast<size_t>(y * rowBytes + g * kV210GroupBytes + w * 4)],
                           s[w * 3] | s[w * 3 + 1] << 10 | s[w * 3 + 2] << 20);
            }
        }
    }
    return frame;
}

// What libswscale draws, from the planes it reads.
std::vector<uint8_t> Scaled(const Picture& p, int bits, const Colours& colours) {
    std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height * 4);
    std::vector<uint8_t> packed;
    Planes planes;
    planes.width = p.width;
    planes.height = p.height;
    if (bits == 8) {
        packed = As2vuy(p, p.width * 2);
        planes.format = AV_PIX_FMT_UYVY422;
        planes.data[0] = packed.data();
        planes.strides[0] = p.width * 2;
    } else {
        planes.format = AV_PIX_FMT_YUV422P10;
        const uint16_t* data[] = {p.luma.data(), p.cb.data(), p.cr.data()};
        for (int i = 0; i < 3; ++i) {
            planes.data[i] = reinterpret_cast<const uint8_t*>(data[i]);
            planes.strides[i] = (i ? p.width / 2 : p.width) * 2;
        }
    }
    const DecompressDestination to{out.data(), p.width * 4, p.width, p.height, k32ARGBPixelFormat};
    PictureScaler scaler;
    EXPECT_EQ(scaler.Scale(planes, colours, to), noErr);
    return out;
}

std::vector<uint8_t> Drawn(const Picture& p, int bits, const Colours& colours) {
    std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height * 4);
    const DecompressDestination to{out.data(), p.width * 4, p.width, p.height, k32ARGBPixelFormat};
    EXPECT_TRUE(YCbCrRows::Draws(p.width, p.height, colours, to));
    YCbCrRows rows;
    // Rows a little longer than the pixels need, as frames often have.
    if (bits == 8) {
        const int rowBytes = p.width * 2 + 6;
        rows.Draw2vuy(As2vuy(p, rowBytes).data(), rowBytes, colours, to);
    } else {
        const int rowBytes = (p.width + 47) / 48 * 128;
        rows.DrawV210(AsV210(p, rowBytes).data(), rowBytes, colours, to);
    }
    return out;
}

}  // namespace

TEST(YCbCrRows, DrawTheBytesTheScalerDraws) {
    struct Case {
        int bits;
        int width;
        Fill fill;
    };
    const Case cases[] = {
        {8, 8, Fill::kRandom},    {8, 10, Fill::kRandom},  {8, 22, Fill::kRandom},    {8, 1920, Fill::kRamps},
        {8, 720, Fill::kRandom},  {10, 8, Fill::kRandom},  {10, 14, Fill::kRandom},   {10, 1280, Fill::kRamps},
        {10, 96, Fill::kRandom},  {10, 1920, Fill::kRandom},
    };
    for (const int matrix : {SWS_CS_ITU601, SWS_CS_ITU709}) {
        const Colours colours{matrix, false};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.bits << "-bit, " << c.width << " wide, matrix " << matrix);
            const Picture p = MakePicture(c.width, 3, c.bits, c.fill, static_cast<uint32_t>(c.width * c.bits));
            const std::vector<uint8_t> expected = Scaled(p, c.bits, colours);
            const std::vector<uint8_t> got = Drawn(p, c.bits, colours);
            int wrapped = 0, wrong = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                if (got[i] == expected[i]) continue;
                // libswscale's sum wraps to black past the top of the range
                // for the brightest luma; ours saturates.
                const int x = static_cast<int>(i / 4 % c.width), y = static_cast<int>(i / 4 / c.width);
                if (got[i] == 255 && expected[i] == 0 && p.Y(x, y) >> (c.bits - 8) > 224) {
                    ++wrapped;
                } else if (wrong++ < 5) {
                    ADD_FAILURE() << "byte " << i % 4 << " of pixel " << x << "," << y << ": " << int(got[i])
                                  << " where the scaler draws " << int(expected[i]);
                }
            }
            EXPECT_EQ(wrong, 0);
            if (c.fill == Fill::kRamps) {
                EXPECT_EQ(wrapped, 0);
            }
        }
    }
}

TEST(YCbCrRows, BrightColoursPastTheRangeSaturate) {
    // Superwhite with the strongest legal blue and red: the scaler's blue
    // sum wraps there and draws no blue at all.
    Picture p{8, 1, std::vector<uint16_t>(8, 254), std::vector<uint16_t>(4, 240), std::vector<uint16_t>(4, 240)};
    for (const int bits : {8, 10}) {
        if (bits == 10) {
            for (auto* plane : {&p.luma, &p.cb, &p.cr}) {
                for (auto& s : *plane) s = static_cast<uint16_t>(s * 4);
            }
        }
        const std::vector<uint8_t> got = Drawn(p, bits, Colours{SWS_CS_ITU709, false});
        for (int x = 0; x < p.width; ++x) {
            EXPECT_EQ(got[x * 4 + 1], 255) << bits << "-bit red at " << x;
            EXPECT_EQ(got[x * 4 + 3], 255) << bits << "-bit blue at " << x;
        }
    }
}

TEST(YCbCrRows, LeaveToTheScalerWhatTheyWouldDrawOtherwise) {
    std::vector<uint8_t> out(64 * 4 * 4);
    const auto to = [&](int width, int height, OSType format) {
        return DecompressDestination{out.data(), 64 * 4, width, height, format};
    };
    const Colours video{SWS_CS_ITU709, false};
    EXPECT_TRUE(YCbCrRows::Draws(8, 4, video, to(8, 4, k32ARGBPixelFormat)));
    EXPECT_FALSE(YCbCrRows::Draws(16, 4, video, to(8, 4, k32ARGBPixelFormat))) << "scaled";
    EXPECT_FALSE(YCbCrRows::Draws(8, 4, video, to(8, 4, k2vuyPixelFormat))) << "into '2vuy'";
    EXPECT_FALSE(YCbCrRows::Draws(6, 4, video, to(6, 4, k32ARGBPixelFormat))) << "too narrow";
    EXPECT_FALSE(YCbCrRows::Draws(9, 4, video, to(9, 4, k32ARGBPixelFormat))) << "odd width";
    EXPECT_FALSE(YCbCrRows::Draws(8, 4, Colours{SWS_CS_ITU709, true}, to(8, 4, k32ARGBPixelFormat))) << "full range";
}
