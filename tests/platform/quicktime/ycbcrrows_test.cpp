// Our unscaled Y'CbCr rows against libswscale's exact path, which draws the
// same pictures when they are scaled: the bytes must be the same. Pictures
// drawn taller go through the rows and are then stretched: they must stay
// within a level of what libswscale draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/pictures/picturedecoder.h"
#include "quicktime/pictures/rowstretch.h"
#include "quicktime/pictures/ycbcrrows.h"
#include "quicktime/toolbox/pixelformat.h"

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

enum class Fill { kRamps, kRandom, kInGamut };

// Ramps run through every code of legal luma and chroma across the picture;
// random samples take any code; colours in gamut change by large steps from
// row to row but never meet the edges of RGB.
Picture MakePicture(int width, int height, int bits, Fill fill, uint32_t seed) {
    Picture p{width, height, {}, {}, {}};
    std::mt19937 random(seed);
    const int scale = 1 << (bits - 8);
    const auto sample = [&](int i, int low, int high) {
        return static_cast<uint16_t>(fill == Fill::kRandom ? random() % (1u << bits) : (low + i % (high - low + 1)) * scale);
    };
    if (fill == Fill::kInGamut) {
        for (int i = 0; i < width * height; ++i) p.luma.push_back(sample(i / width * 37 + i % width * 3, 60, 180));
        for (int i = 0; i < width * height / 2; ++i) {
            p.cb.push_back(sample(i / width * 11 + i * 7, 110, 146));
            p.cr.push_back(sample(i * 3 + 5, 110, 146));
        }
        return p;
    }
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

// What libswscale draws, from the planes it reads, at the picture's width
// and the height asked for (its own by default).
std::vector<uint8_t> Scaled(const Picture& p, int bits, const Colours& colours, int height = 0) {
    if (height == 0) height = p.height;
    std::vector<uint8_t> out(static_cast<size_t>(p.width) * height * 4);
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
    const DecompressDestination to{out.data(), p.width * 4, p.width, height, k32ARGBPixelFormat};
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

TEST(YCbCrRows, PicturesDrawnTallerStayWithinALevelOfTheScaler) {
    // A codec's echo at a quarter of the height, and sizes that do not divide.
    struct Case {
        OSType type;
        int width, height, toHeight;
    };
    constexpr Case cases[] = {
        {'2vuy', 64, 6, 24}, {'2vuy', 40, 5, 7}, {'2vuy', 1920, 4, 16}, {'v210', 48, 4, 16}, {'v210', 36, 5, 12},
    };
    for (const Case& c : cases) {
        const int bits = c.type == 'v210' ? 10 : 8;
        SCOPED_TRACE(testing::Message() << bits << "-bit " << c.width << "x" << c.height << " drawn " << c.toHeight
                                        << " high");
        const Picture p = MakePicture(c.width, c.height, bits, Fill::kInGamut, 0);
        const int rowBytes = bits == 8 ? c.width * 2 : (c.width + 47) / 48 * 128;
        const std::vector<uint8_t> frame = bits == 8 ? As2vuy(p, rowBytes) : AsV210(p, rowBytes);
        quicktime::OwnedHandle<> handle(NewHandleClear(sizeof(ImageDescription)));
        const auto desc = reinterpret_cast<ImageDescriptionHandle>(handle.get());
        (*desc)->cType = c.type;
        (*desc)->width = static_cast<int16_t>(c.width);
        (*desc)->height = static_cast<int16_t>(c.height);

        std::vector<uint8_t> got(static_cast<size_t>(c.width) * c.toHeight * 4);
        const DecompressDestination to{got.data(), c.width * 4, c.width, c.toHeight, k32ARGBPixelFormat};
        ASSERT_EQ(quicktime::pictures::MakeUncompressedDecoder()->Draw(desc, frame.data(),
                                                                       static_cast<int32_t>(frame.size()), to),
                  noErr);
        const std::vector<uint8_t> expected = Scaled(p, bits, quicktime::pictures::VideoColoursOf(desc), c.toHeight);
        int worst = 0;

        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
        EXPECT_LE(worst, 1);
    }
}

TEST(YCbCrRows, StretchedRowsMixTheNearestTwoAndHoldTheEdges) {
    // Two rows of six pixels (sixteen bytes at a time, then the rest) made
    // four times as tall: row centres at -3/8, -1/8, 1/8, ... of the source,
    // so the first two and the last two rows are held.
    constexpr int kBytes = 24;
    std::vector<uint8_t> rows(2 * kBytes, 0);
    for (int i = 0; i < kBytes; ++i) rows[size_t(kBytes + i)] = static_cast<uint8_t>(i * 37 % 256);
    std::vector<uint8_t> out(8 * kBytes);
    quicktime::pictures::StretchRowsDown(rows.data(), kBytes, 2,
                                         DecompressDestination{out.data(), kBytes, 6, 8, k32ARGBPixelFormat});
    constexpr int kEighths[] = {0, 0, 1, 3, 5, 7, 8, 8};
    for (int y = 0; y < 8; ++y) {
        for (int i = 0; i < kBytes; ++i) {
            EXPECT_EQ(out[size_t(y * kBytes + i)], (rows[size_t(kBytes + i)] * kEighths[y] + 4) / 8)
                << "row " << y << " byte " << i;
        }
    }
}
