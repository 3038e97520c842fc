// The whole-frame converters, each on a 1920 × 1080 frame of the same size,
// on the 720 × 480 into 720 × 486 pad where it has one, and on the scaled
// sizes of the '2vuy' and 'v210' doublers, the '2vuy' halver, the
// 1440-wide picture and the host scaler. Each iteration times the
// converter and the translator (or copy, or scaler call) it hands the
// frame to, called directly on the same frames ("beside_<translator>"),
// then memcpy of the larger frame in '2vuy'. "quarter_period" and
// "vs_memcpy" are the converter's time over a quarter of a 29.97 frame
// period (8.34 ms) and over memcpy's; "translator_ms" the translator's
// time; "vs_translator" the converter's over the translator's, which shows
// what the converter adds: its size decisions, its colour matrix and table
// (built on every call) and its black rows.
//
// The host scaler is the simulated one of the platform layer (nearest
// pixel), so its figure is the converter's call path, not a real scaler.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/frameconverters.h"
#include "componentsupport/media/framemove.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "framebench.h"
#include "quicktime/components/components.h"
#include "quicktime/codecs/hostscaler.h"
#include "quicktime/toolbox/pixelformat.h"

namespace {

using framebench::AlignedBuffer;

constexpr int kByteOrder = 1;  // 10-bit RGB words most significant byte first
constexpr int32_t kGamma22 = 0x00023333, kGamma18 = 0x0001CCCC;
constexpr int kRGB10Black = 0, kRGB10White = 1023;

using framebench::TwoVuyRow;
using framebench::V210Row;
using framebench::FourByteRow;
using framebench::B64ARow;
using framebench::R4flRow;

struct Frame {
    uint32_t width, height;
    int (*row)(int);
    uint32_t rowBytes() const { return static_cast<uint32_t>(row(static_cast<int>(width))); }
    size_t bytes() const { return size_t{rowBytes()} * height; }
    size_t twoVuyBytes() const { return static_cast<size_t>(TwoVuyRow(static_cast<int>(width))) * height; }
};

using Converter = int32_t (*)(char*, uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t, uint32_t,
                              ComponentInstance);

template <int32_t (*kConvert)(char*, uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t, uint32_t,
                              ComponentInstance, int)>
int32_t InWordOrder(char* s, uint32_t sw, uint32_t sh, uint32_t srb, char* d, uint32_t dw, uint32_t dh, uint32_t drb,
                    ComponentInstance scaler) {
    return kConvert(s, sw, sh, srb, d, dw, dh, drb, scaler, kByteOrder);
}

// The translator as a converter calls it: the source's size and both row
// bytes.
using Translate = std::function<void(char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes)>;

struct Tables {
    ColorMatrix decode, encode;
    LookUpTable decode8, encode8, decode10, encode10;
    Tables() {
        MakeRec601DecodeColorMatrix(decode);
        MakeRec601EncodeColorMatrix(encode);
        MakePowerLUT8_255(decode8, kGamma22, kGamma18);
        MakePowerLUT8_255(encode8, kGamma18, kGamma22);
        MakePowerLUT10_1023(decode10, kGamma22, kGamma18);
        MakePowerLUT10_1023(encode10, kGamma18, kGamma22);
    }
};

const Tables& SharedTables() {
    static const Tables tables;
    return tables;
}

using MatrixTranslate = int (*)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&,
                                unsigned char, unsigned char);

Translate Matrix(MatrixTranslate translate, const ColorMatrix& matrix, const LookUpTable& table) {
    return [translate, &matrix, &table](char* s, char* d, int w, int h, int sr, int dr) {
        translate(s, d, w, h, sr, dr, matrix, table, 1, 1);
    };
}

// The 10-bit RGB translators: full-range levels, then their own options.
template <typename... Options>
Translate Levels(int (*translate)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&, int,
                                  int, Options...),
                 const ColorMatrix& matrix, const LookUpTable& table, std::type_identity_t<Options>... options) {
    return [=, &matrix, &table](char* s, char* d, int w, int h, int sr, int dr) {
        translate(s, d, w, h, sr, dr, matrix, table, kRGB10Black, kRGB10White, options...);
    };
}

Translate Move(uint32_t format) {
    return [format](char* s, char* d, int w, int h, int sr, int dr) {
        const auto width = static_cast<uint32_t>(w), height = static_cast<uint32_t>(h);
        MoveFrame(s, width, height, static_cast<uint32_t>(sr), d, width, height, static_cast<uint32_t>(dr), format);
    };
}

// The host's scaler, simulated, opened once for the program.
class HostScaler {
public:
    HostScaler() {
        quicktime::RegisterHostScaler();
        ComponentDescription looking;
        looking.componentType = decompressorComponentType;
        looking.componentSubType = kHostScalerSubType;
        looking.componentManufacturer = kHostApplicationManufacturer;
        OpenAComponent(FindNextComponent(nullptr, &looking), &instance_);
    }
    ~HostScaler() {
        if (instance_) CloseComponent(instance_);
    }
    HostScaler(const HostScaler&) = delete;
    HostScaler& operator=(const HostScaler&) = delete;
    ComponentInstance instance() const { return instance_; }

private:
    ComponentInstance instance_ = nullptr;
};

ComponentInstance SharedScaler() {
    static const HostScaler scaler;
    return scaler.instance();
}

struct Case {
    std::string name;
    Frame src, dst;
    Converter convert;
    std::string translatorName;
    // The translator's call on the two frames, as the converter makes it.
    std::function<void(char* src, char* dst)> translate;
    bool r4flSource = false;
    bool scaler = false;
};

std::string SizeName(const Frame& src, const Frame& dst) {
    const auto size = [](const Frame& f) { return std::to_string(f.width) + "x" + std::to_string(f.height); };
    return src.width == dst.width && src.height == dst.height ? size(src) : size(src) + "_to_" + size(dst);
}

// One converter with the translator it runs at the same size, and on the
// pad when it has one (the translator writing below the four black rows).
struct SameSizeConverter {
    const char* name;
    Converter convert;
    int (*srcRow)(int);
    int (*dstRow)(int);
    const char* translatorName;
    Translate translate;
    bool pads;
    bool r4flSource = false;
};

void AddSameSize(std::vector<Case>& cases, const SameSizeConverter& c) {
    const Frame sizes[][2] = {{{1920, 1080, c.srcRow}, {1920, 1080, c.dstRow}},
                              {{720, 480, c.srcRow}, {720, 486, c.dstRow}}};
    for (const auto& [src, dst] : sizes) {
        const bool pad = dst.height != src.height;
        if (pad && !c.pads) continue;
        const size_t below = pad ? size_t{4} * dst.rowBytes() : 0;
        const Translate translate = c.translate;
        cases.push_back({std::string(c.name) + "/" + SizeName(src, dst), src, dst, c.convert, c.translatorName,
                         [translate, src, dst, below](char* s, char* d) {
                             translate(s, d + below, static_cast<int>(src.width), static_cast<int>(src.height),
                                       static_cast<int>(src.rowBytes()), static_cast<int>(dst.rowBytes()));
                         },
                         c.r4flSource});
    }
}

std::vector<Case> Cases() {
    const Tables& t = SharedTables();
    const std::vector<SameSizeConverter> sameSize = {
        {"Convert2vuyTo2vuy", Convert2vuyTo2vuy, TwoVuyRow, TwoVuyRow, "Translate2vuyTo2vuy",
         [](char* s, char* d, int w, int h, int sr, int dr) { Translate2vuyTo2vuy(s, d, w, h, sr, dr, 1); }, true},
        {"Convert2vuyToARGB", Convert2vuyToARGB, TwoVuyRow, FourByteRow, "Translate2vuyToARGB",
         Matrix(Translate2vuyToARGB, t.decode, t.decode8), true},
        {"Convert2vuyToRGB10", InWordOrder<Convert2vuyToRGB10>, TwoVuyRow, FourByteRow, "Translate2vuyToRGB10",
         Levels(Translate2vuyToRGB10, t.decode, t.decode10, 1, 1, kByteOrder), true},
        {"Convert2vuyToB64A", Convert2vuyToB64A, TwoVuyRow, B64ARow, "Translate2vuyToB64A",
         Matrix(Translate2vuyToB64A, t.decode, t.decode10), false},
        {"ConvertR4flToRGB10", InWordOrder<ConvertR4flToRGB10>, R4flRow, FourByteRow, "TranslateR4flToRGB10",
         Levels(TranslateR4flToRGB10, t.decode, t.decode10, 0, kByteOrder), true, true},
        {"Convertv210To2vuy", Convertv210To2vuy, V210Row, TwoVuyRow, "Translatev210To2vuy",
         [](char* s, char* d, int w, int h, int sr, int dr) { Translatev210To2vuy(s, d, w, h, sr, dr, 0); }, false},
        {"Convert2vuyTov210", Convert2vuyTov210, TwoVuyRow, V210Row, "Translate2vuyTov210",
         [](char* s, char* d, int w, int h, int sr, int dr) { Translate2vuyTov210(s, d, w, h, sr, dr, 1); }, false},
        {"Convertv210Tov210", Convertv210Tov210, V210Row, V210Row, "MoveFrame", Move(kV210PixelFormat), true},
        {"Convertv210ToARGB", Convertv210ToARGB, V210Row, FourByteRow, "Translatev210ToARGB",
         Matrix(Translatev210ToARGB, t.decode, t.decode10), true},
        {"Convertv210ToB64A", Convertv210ToB64A, V210Row, B64ARow, "Translatev210ToB64A",
         Matrix(Translatev210ToB64A, t.decode, t.decode10), false},
        {"ConvertARGBToARGB", ConvertARGBToARGB, FourByteRow, FourByteRow, "MoveFrame", Move(kRawPixelFormat), true},
        {"ConvertARGBTo2vuy", ConvertARGBTo2vuy, FourByteRow, TwoVuyRow, "TranslateARGBTo2vuy",
         Matrix(TranslateARGBTo2vuy, t.encode, t.encode8), true},
        {"ConvertARGBTov210", ConvertARGBTov210, FourByteRow, V210Row, "TranslateARGBTov210",
         Matrix(TranslateARGBTov210, t.encode, t.encode8), true},
        {"ConvertRGB10To2vuy", InWordOrder<ConvertRGB10To2vuy>, FourByteRow, TwoVuyRow, "TranslateRGB10To2vuy",
         Levels(TranslateRGB10To2vuy, t.encode, t.encode10, 1, 1, kByteOrder), true},
        {"ConvertRGB10ToR4fl", InWordOrder<ConvertRGB10ToR4fl>, FourByteRow, R4flRow, "TranslateRGB10ToR4fl",
         Levels(TranslateRGB10ToR4fl, t.encode, t.encode10, 0, kByteOrder), true},
        {"ConvertB64ATo2vuy", ConvertB64ATo2vuy, B64ARow, TwoVuyRow, "TranslateB64ATo2vuy",
         Matrix(TranslateB64ATo2vuy, t.encode, t.encode10), false},
        {"ConvertB64ATov210", ConvertB64ATov210, B64ARow, V210Row, "TranslateB64ATov210",
         Matrix(TranslateB64ATov210, t.encode, t.encode10), false},
        {"ConvertRGB10ToRGB10", ConvertRGB10ToRGB10, FourByteRow, FourByteRow, "MoveFrame", Move(kR10kPixelFormat),
         true},
    };
    std::vector<Case> cases;
    for (const SameSizeConverter& c : sameSize) AddSameSize(cases, c);

    // The scaled sizes, each with what the converter hands them to.
    const Frame half2vuy{960, 540, TwoVuyRow}, full2vuy{1920, 1080, TwoVuyRow};
    const Frame halfV210{960, 540, V210Row}, fullV210{1920, 1080, V210Row};
    const Frame wide2vuy{1440, 1080, TwoVuyRow}, hd7202vuy{1280, 720, TwoVuyRow};
    cases.push_back({"Convertv210Tov210/" + SizeName(halfV210, fullV210), halfV210, fullV210, Convertv210Tov210,
                     "Scalev210", [=](char* s, char* d) {
                         Scalev210(s, 960, 540, static_cast<int>(halfV210.rowBytes()), d, 1920, 1080,
                                   static_cast<int>(fullV210.rowBytes()), 1);
                     }});
    cases.push_back({"Convert2vuyTo2vuy/" + SizeName(half2vuy, full2vuy), half2vuy, full2vuy, Convert2vuyTo2vuy,
                     "QuickTranslateQrezTo2vuy", [=](char* s, char* d) {
                         QuickTranslateQrezTo2vuy(s, d, 1920, 1080, static_cast<int>(half2vuy.rowBytes()),
                                                  static_cast<int>(full2vuy.rowBytes()), 0, 1);
                     }});
    cases.push_back({"Convert2vuyTo2vuy/" + SizeName(full2vuy, half2vuy), full2vuy, half2vuy, Convert2vuyTo2vuy,
                     "QuickScale2vuy", [=](char* s, char* d) {
                         QuickScale2vuy(s, 1920, 1080, full2vuy.rowBytes(), d, 960, 540, half2vuy.rowBytes(), 1);
                     }});
    cases.push_back({"Convert2vuyTo2vuy/" + SizeName(wide2vuy, full2vuy), wide2vuy, full2vuy, Convert2vuyTo2vuy,
                     "Translate2vuyTo2vuy", [=](char* s, char* d) {
                         Translate2vuyTo2vuy(s, d, 1440, 1080, static_cast<int>(wide2vuy.rowBytes()),
                                             static_cast<int>(full2vuy.rowBytes()), 1);
                     }});
    Case scaled{"Convert2vuyTo2vuy/" + SizeName(hd7202vuy, full2vuy), hd7202vuy, full2vuy, Convert2vuyTo2vuy,
                "StretchBlit", [=](char* s, char* d) {
                    StretchBlit(SharedScaler(), d, k2vuyPixelFormat, 1080, 1920, full2vuy.rowBytes(), s,
                                k2vuyPixelFormat, 720, 1280, hd7202vuy.rowBytes());
                }};
    scaled.scaler = true;
    cases.push_back(scaled);
    return cases;
}

// Sample values as a real 'r4fl' frame holds them: random bytes would be
// NaNs and denormals.
void FillR4fl(AlignedBuffer& src, const Frame& frame) {
    const Tables& t = SharedTables();
    AlignedBuffer picture(static_cast<size_t>(FourByteRow(static_cast<int>(frame.width))) * frame.height);
    TranslateRGB10ToR4fl(reinterpret_cast<char*>(picture.data()), reinterpret_cast<char*>(src.data()),
                         static_cast<int>(frame.width), static_cast<int>(frame.height),
                         FourByteRow(static_cast<int>(frame.width)), static_cast<int>(frame.rowBytes()), t.encode,
                         t.encode10, kRGB10Black, kRGB10White, 0, kByteOrder);
}

// Each iteration runs the converter and its translator on the same frames,
// then memcpy of the larger frame in '2vuy', so the load of other programs
// falls on all three alike. The iteration's time is the converter's.
void Run(benchmark::State& state, const Case& c) {
    AlignedBuffer src(c.src.bytes()), dst(c.dst.bytes());
    if (c.r4flSource) FillR4fl(src, c.src);
    char* from = src.data(0);
    char* to = dst.data(0);
    const ComponentInstance scaler = c.scaler ? SharedScaler() : nullptr;
    framebench::RunBesideReference(
        state, std::max(c.src.twoVuyBytes(), c.dst.twoVuyBytes()), "translator",
        [&] {
            c.convert(from, c.src.width, c.src.height, c.src.rowBytes(), to, c.dst.width, c.dst.height,
                      c.dst.rowBytes(), scaler);
        },
        [&] { c.translate(from, to); });
}

void Register() {
    for (const Case& c : Cases()) {
        const std::string name = c.name + "/beside_" + c.translatorName;
        benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& state) { Run(state, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

const int kRegistered = (Register(), 0);

}  // namespace
