// The software codec on 1920 × 1080 frames through the platform's
// sequences: a band compress of an ARGB frame into each stored format
// (CompressSequenceFrame) and a draw band of the stored frame back into
// ARGB (DecompressSequenceFrameWhen), each beside CFormatConverter's
// CConvertFrame of the same pair with the codec's settings, in the same
// iteration, then memcpy of a 1080 '2vuy' frame. "vs_convert" is what the
// codec and the sequence add to the conversion.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "componentsupport/media/imagedescriptionextensions.h"
#include "componentsupport/media/pixelformats.h"
#include "formatconverter/formatconverter.h"
#include "framebench.h"
#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"
#include "quicktime/toolbox/process.h"
#include "softwarecodec/swcodec.h"

namespace {

// QuickDraw's Rect order is top, left, bottom, right, so kFrame spans 1080 rows by 1920 columns.
constexpr int16_t kWidth = 1920, kHeight = 1080;
constexpr Rect kFrame{0, 0, kHeight, kWidth};
// Every run reports its speed against this one '2vuy' frame size, whatever format it actually
// converts.
const size_t kTwoVuyFrameBytes = static_cast<size_t>(framebench::TwoVuyRow(kWidth)) * kHeight;

// Lets unique_ptr dispose of a world with DisposeGWorld when its owner goes out of scope.
struct WorldDisposer {
    void operator()(CGrafPort* world) const { DisposeGWorld(world); }
};
using OwnedWorld = std::unique_ptr<CGrafPort, WorldDisposer>;

OwnedWorld NewWorld(OSType format) {
    GWorldPtr world = nullptr;
    QTNewGWorld(&world, format, &kFrame);
    return OwnedWorld(world);
}

// The static local is initialised only once per process, so every run may call RegisterOnce, but
// the signature and codecs are registered a single time. DoNotOptimize keeps the flag from being
// discarded.
void RegisterOnce() {
    static const bool registered = [] {
        quicktime::SetProcessSignature('FTch');
        quicktime::RegisterBaseImageDecompressor();
        return RegisterSoftwareCodec() > 0;
    }();
    benchmark::DoNotOptimize(registered);
}

// A converter as the codec sets one up for a high-definition frame.
CFormatConverter ConverterFor(OSType source, Fixed sourceGamma, OSType destination) {
    CFormatConverter converter;
    converter.SetSourceType(source);
    converter.SetSourceGamma(sourceGamma);
    converter.SetDestinationType(destination);
    converter.SetMatrixType(kNclcMatrixRec709);
    // Only non-ARGB destinations get a Rec. 709 gamma; an ARGB destination keeps the converter's
    // own default.
    if (destination != k32ARGBPixelFormat) converter.SetDestinationGamma(kGammaRec709Fixed);
    converter.SetLUTType(kGammaLUT);
    // Called last, after the types, gammas, matrix and LUT type have all been set.
    converter.LoadTables();
    return converter;
}

// One stored frame and its description, compressed from a colour-bar frame.
struct StoredFrame {
    // Member initialisers run before the constructor body, so the ARGB world and the empty
    // description handle already exist when the frame is painted and compressed.
    OwnedWorld source = NewWorld(k32ARGBPixelFormat);
    OwnedHandle desc{NewHandle(0)};
    std::unique_ptr<char[]> data;
    int32_t size = 0;
    ImageSequence sequence = 0;

    explicit StoredFrame(OSType subtype) {
        PixMap& pm = **GetGWorldPixMap(source.get());
        CFormatConverter painter;
        painter.SetDestinationType(k32ARGBPixelFormat);
        // The 75 % bars give the codec a known picture rather than zeroed memory.
        painter.RenderTestPattern(kTestPatternColorBars75, reinterpret_cast<unsigned char*>(pm.baseAddr), kWidth,
                                  kHeight, pm.rowBytes);
        PixMap* pmp = &pm;
        // The sequence fills the description handle passed here, which Description() later hands
        // to the decompressor and GetImageInfo.
        CompressSequenceBegin(&sequence, &pmp, nullptr, &kFrame, nullptr, 0, subtype, anyCodec, codecNormalQuality,
                              0, 0, nullptr, 0, Description());
        // The buffer is sized for the format's full frame; CompressSequenceFrame then writes the
        // compressed byte count into size.
        data.reset(new char[static_cast<size_t>(GetFileFrameSizeForFormat(subtype, kWidth, kHeight))]);
        CompressSequenceFrame(sequence, &pmp, &kFrame, 0, data.get(), &size, nullptr, nullptr);
    }
    // The body runs before members are destroyed, so the sequence ends while its world and
    // description still exist.
    ~StoredFrame() { CDSequenceEnd(sequence); }
    ImageDescriptionHandle Description() const { return reinterpret_cast<ImageDescriptionHandle>(desc.get()); }
    PixMap& Source() const { return **GetGWorldPixMap(source.get()); }
};

// The timed compress reuses the stored frame's sequence and buffer, overwriting them on each call.
// The reference converts the same ARGB pixels into its own buffer of stored.size bytes.
void RunCompress(benchmark::State& state, OSType subtype) {
    RegisterOnce();
    StoredFrame stored(subtype);
    PixMap& pm = stored.Source();
    PixMap* pmp = &pm;
    std::unique_ptr<char[]> reference(new char[static_cast<size_t>(stored.size)]);
    // The source gamma is read from the pixmap, so the reference converter starts from the same
    // gamma as the codec's source.
    CFormatConverter converter = ConverterFor(k32ARGBPixelFormat, QTGetPixMapPtrGammaLevel(&pm), subtype);
    const uint32_t storedRowBytes = GetRowBytesForFormat(subtype, kWidth, kHeight, 0, 32);
    int32_t size = 0;
    framebench::RunBesideReference(
        state, kTwoVuyFrameBytes, "convert",
        [&] { CompressSequenceFrame(stored.sequence, &pmp, &kFrame, 0, stored.data.get(), &size, nullptr, nullptr); },
        [&] {
            converter.CConvertFrame(pm.baseAddr, kWidth, kHeight, static_cast<uint32_t>(pm.rowBytes), reference.get(),
                                    kWidth, kHeight, storedRowBytes);
        });
}

// Decoding and the reference write to two separate ARGB worlds, so neither overwrites the other's
// output.
void RunDecompress(benchmark::State& state, OSType subtype) {
    RegisterOnce();
    StoredFrame stored(subtype);
    const OwnedWorld decoded = NewWorld(k32ARGBPixelFormat), reference = NewWorld(k32ARGBPixelFormat);
    ImageSequence sequence = 0;
    DecompressSequenceBeginS(&sequence, stored.Description(), stored.data.get(), stored.size, decoded.get(), nullptr,
                             nullptr, nullptr, 0, nullptr, 0, codecNormalQuality, anyCodec);
    Fixed gamma = 0;
    uint16_t matrix = 0;
    // Only the gamma is used here; ConverterFor always sets the Rec. 709 matrix itself.
    GetImageInfo(stored.Description(), &gamma, &matrix);
    CFormatConverter converter = ConverterFor(subtype, gamma, k32ARGBPixelFormat);
    const PixMap& to = **GetGWorldPixMap(reference.get());
    const auto srcRowBytes = static_cast<uint32_t>(GetRowBytesForImageDescriptionHandle(stored.Description()));
    framebench::RunBesideReference(
        state, kTwoVuyFrameBytes, "convert",
        [&] {
            DecompressSequenceFrameWhen(sequence, stored.data.get(), stored.size, 0, nullptr, nullptr, nullptr);
        },
        [&] {
            converter.CConvertFrame(stored.data.get(), kWidth, kHeight, srcRowBytes, to.baseAddr, kWidth, kHeight,
                                    static_cast<uint32_t>(to.rowBytes));
        });
    // Ends the sequence before the scope closes, while the decoded world it draws into still
    // exists.
    CDSequenceEnd(sequence);
}

// Registers two benchmarks for each of the three stored formats: one compressing from ARGB and one
// drawing back to ARGB. Each lambda captures the subtype by value, because the array is local to
// this function.
void Register() {
    const std::pair<const char*, OSType> subtypes[] = {
        {"v210", kV210PixelFormat}, {"2vuy", k2vuyPixelFormat}, {"R10k", kR10kPixelFormat}};
    for (const auto& [name, subtype] : subtypes) {
        const std::string compress = std::string("BandCompress/ARGB_to_") + name + "/beside_CConvertFrame";
        benchmark::RegisterBenchmark(compress.c_str(), [subtype](benchmark::State& s) { RunCompress(s, subtype); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        const std::string decompress = std::string("DrawBand/") + name + "_to_ARGB/beside_CConvertFrame";
        benchmark::RegisterBenchmark(decompress.c_str(),
                                     [subtype](benchmark::State& s) { RunDecompress(s, subtype); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// The comma expression runs Register during static initialisation, before the benchmark main walks
// the registered list.
const int kRegistered = (Register(), 0);

}  // namespace
