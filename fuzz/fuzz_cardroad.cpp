// Movie samples played into a simulated TARN 2's card memory through all
// that lies between: a movie of one sample is written to a file in memory,
// opened, routed to the video output begun on a display mode of the card,
// and drawn; the track's decode stage (for codecs the card's codec does not
// take), the playback codec, the video output's frame preparation and the
// Muxer's WritePicture, with the card's scaler, all see the sample. Its
// picture comes in every size the display modes and the card's scaler know,
// up to 2048x1556. Nothing may read past the sample or a picture made from
// it, and the Muxer's frame contracts must hold.
//
// The card is a VORN 2, the TARN 2's family with the 2K rasters, so that
// every display mode is there.
//
// Input: byte 0 picks the display mode, byte 1 the codec, bits 0-5 of byte 2
// the picture size, each smaller one more often than a larger (an input's
// time grows with the frames it moves, and the small ones find as much);
// every mode and size stays within reach. Bit 6 of byte 2 plays the movie
// (its frame goes to the output timed, where it would otherwise be shown at
// once), bit 7 cuts the sample to byte 3's 255ths of a whole one. The rest
// is the sample's data, repeated to the length a sample of the codec and
// size takes (uncompressed rows, a DV frame), or taken as it is (JPEG).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "clock/clockcomponent.h"
#include "componentsupport/media/pixelformats.h"
#include "muxer/simmuxerregistration.h"
#include "playbackcodec/playbackcodec.h"
#include "quicktime/dv/dvprofiles.h"
#include "quicktime/toolbox/atoms.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/model/movies.h"
#include "quicktime/platformcomponents.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "softwarecodec/swcodec.h"
#include "support/moviefixture.h"
#include "videoout/videooutput.h"

namespace {

constexpr size_t kHeaderBytes = 4;

// The display modes' rasters, DV's 480 lines, and what the video output
// leaves to the card's scaler: DVCPRO HD, HDV and half-size pictures; each
// with its share of the 64 values of the size bits.
struct PictureSize {
    uint16_t width, height;
};
struct SizeShare {
    PictureSize size;
    uint8_t share;
};
constexpr SizeShare kSizes[] = {
    {{720, 486}, 6},   {{720, 480}, 6},   {{720, 576}, 6},   {{1280, 720}, 3}, {{1920, 1080}, 2}, {{2048, 1080}, 2},
    {{2048, 1556}, 1}, {{1280, 1080}, 2}, {{1440, 1080}, 2}, {{960, 720}, 3},  {{640, 540}, 5},   {{720, 540}, 5},
    {{960, 540}, 4},   {{480, 360}, 6},   {{640, 360}, 5},   {{360, 243}, 3},  {{360, 288}, 3},
};
constexpr unsigned kSizeValues = 64;
static_assert([] {
    unsigned total = 0;
    for (const SizeShare& s : kSizes) total += s.share;
    return total == kSizeValues;
}());

PictureSize SizeOf(uint8_t value) {
    value %= kSizeValues;
    for (const SizeShare& s : kSizes) {
        if (value < s.share) return s.size;
        value -= s.share;
    }
    return kSizes[0].size;
}

// The codecs of movies the player plays out: the card's own formats, DV of
// every profile, and JPEG, which the decode stage draws first.
constexpr OSType kCodecs[] = {'2vuy', 'v210', 'R10k', 'raw ', 'Qrez', 'dvc ', 'dvcp', 'dvpp',
                              'dv5n', 'dv5p', 'dvh6', 'dvh5', 'dvhp', 'jpeg', 'mjpa'};

// The bytes a whole sample of the codec holds at the size; 0 for a codec
// whose samples are as long as they are.
size_t SampleBytes(OSType codec, const PictureSize& size) {
    if (const quicktime::dv::Profile* dv = quicktime::dv::FindProfile(codec))
        return static_cast<size_t>(dv->frameSize);
    if (codec == 'jpeg' || codec == 'mjpa') return 0;
    const uint32_t format = codec == 'raw ' ? 32 : codec;
    return size_t{GetRowBytesForFormat(format, size.width, size.height, 0, codec == 'raw ' ? 32 : 24)} * size.height;
}

// Says which rule broke before stopping, so a finding reads at once.
void Check(bool ok, const char* rule) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_cardroad: %s\n", rule);
    __builtin_trap();
}

// The file movies are written to, in memory: made once and never cut short,
// so that writing the next movie finds the pages there, as a sample laid out
// finds its own. A movie's data atom runs to the file's end, past its sample
// to what earlier movies left.
class MovieFile {
public:
    MovieFile() : fd_(memfd_create("cardroad-movie", MFD_CLOEXEC)) {}
    ~MovieFile() {
        if (fd_ >= 0) close(fd_);
    }
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    uint64_t Size() const { return size_; }
    // Writes the bytes at `offset`; false when they could not all be written.
    bool Write(uint64_t offset, const uint8_t* bytes, size_t count) {
        if (fd_ < 0 || pwrite(fd_, bytes, count, static_cast<off_t>(offset)) != static_cast<ssize_t>(count))
            return false;
        size_ = std::max<uint64_t>(size_, offset + count);
        return true;
    }
    // Writes `count` bytes at `offset`: the given ones, repeated.
    bool WriteRepeated(uint64_t offset, const uint8_t* given, size_t givenBytes, size_t count) {
        if (sample_.size() < count) sample_.resize(count);
        // The given bytes once, then what is laid out so far after itself.
        std::memcpy(sample_.data(), given, std::min(givenBytes, count));
        for (size_t done = givenBytes; done < count; done *= 2)
            std::memcpy(sample_.data() + done, sample_.data(), std::min(done, count - done));
        return Write(offset, sample_.data(), count);
    }

private:
    int fd_;
    uint64_t size_ = 0;
    std::vector<uint8_t> sample_;
};

// The simulated card with its Muxer stepped by hand, and the player's
// components, kept for the whole run.
struct Road {
    Road() {
        // The memory layer's block registry and the list of atom containers
        // are made now, so that they outlive this object: the video output
        // gives its buffers and its containers back at exit.
        DisposePtr(NewPtr(1));
        QTAtomContainer container = nullptr;
        if (QTNewAtomContainer(&container) == noErr) QTDisposeAtomContainer(container);
        quicktime::SetProcessSignature('TVOD');
        muxer = std::make_unique<muxersim::ScopedSimMuxer>();
        quicktime::RegisterPlatformComponents();
        QYX::VO::Brisa::RegisterClock();
        pbcodec::RegisterPlaybackCodec();
        RegisterSoftwareCodec();
        OpenAComponent(QYX::VO::Brisa::RegisterVideoOutput(), &output);
        if (!output) return;
        // Each mode the more often the smaller its frame: as often as the
        // largest frame is larger than its own, to the highest power (from 1
        // to 2, in twentieths) at which a byte's values still reach every
        // mode. Most modes are HD, and an SD mode then comes about twenty
        // times as often as a 2K or 1080 one.
        const auto& table = static_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentInstanceStorage(output))->ModeTable();
        const auto area = [](const auto& info) {
            return std::max(static_cast<double>(info.frameWidth) * static_cast<double>(info.frameHeight), 1.0);
        };
        double largest = 1;
        for (const auto& [mode, info] : table) largest = std::max(largest, area(info));
        for (int twentieths = 40; twentieths >= 20 && modePicks.empty(); --twentieths) {
            std::vector<int> picks;
            for (const auto& [mode, info] : table) {
                const double larger = largest / area(info);
                picks.insert(picks.end(), std::max<size_t>(static_cast<size_t>(std::pow(larger, twentieths / 20.0)), 1),
                             mode);
            }
            if (picks.size() <= 256) modePicks = std::move(picks);
        }
        Check(!modePicks.empty(), "a byte reaches every display mode");
    }
    ~Road() {
        if (begun) QTVideoOutputEnd(output);
        if (output) CloseComponent(output);
        muxer.reset();
        quicktime::ResetComponentsForTests();
    }
    // Begins output on display mode n (from 1), ending the mode before.
    bool Begin(int n) {
        if (begun && mode == n) return true;
        if (begun) QTVideoOutputEnd(output);
        begun = QTVideoOutputSetDisplayMode(output, n) == noErr && QTVideoOutputBegin(output) == noErr;
        mode = n;
        return begun;
    }
    muxersim::SimMuxer* Muxer() const { return muxer && *muxer ? muxer->get() : nullptr; }

    cardsim::ScopedSimCards cards{MAVKSimCardConfig(BOARD_ID_VORN2)};
    std::unique_ptr<muxersim::ScopedSimMuxer> muxer;
    ComponentInstance output = nullptr;
    std::vector<int> modePicks;  // the mode each value of byte 0 picks, modulo its size
    MovieFile movieFile;
    int mode = 0;
    bool begun = false;
};

// A movie of one sample, written to the movie file and opened from it: a
// whole HD picture put in fresh memory costs more than the road it is played
// through.
class OneSampleMovie {
public:
    OneSampleMovie(MovieFile& file, OSType codec, const PictureSize& size, size_t sampleBytes, const uint8_t* given,
                   size_t givenBytes) {
        using namespace moviefixture;
        const Bytes ftyp = Atom('ftyp', Fields().u32('qt  ').u32(0x200).u32('qt  ').take());
        TrackSpec video;
        video.width = size.width;
        video.height = size.height;
        video.descriptions = {StoredVideoDescription(codec, size.width, size.height)};
        video.durations = {100};
        video.samples = {Bytes()};
        video.fixedSampleSize = static_cast<uint32_t>(sampleBytes);
        MovieRecipe recipe;
        recipe.tracks = {std::move(video)};
        constexpr size_t kAtomHeader = 8;
        const size_t moovBytes = detail::MovieAtom(recipe, {{0}}).size();
        const uint64_t sampleAt = ftyp.size() + moovBytes + kAtomHeader;
        const uint64_t end = std::max<uint64_t>(file.Size(), sampleAt + sampleBytes);
        const Bytes mdatHeader = Fields().u32(static_cast<uint32_t>(end - sampleAt + kAtomHeader)).u32('mdat').take();
        const Bytes head = Join({ftyp, detail::MovieAtom(recipe, {{sampleAt}}), mdatHeader});
        if (!file.Write(0, head.data(), head.size()) || !file.WriteRepeated(sampleAt, given, givenBytes, sampleBytes))
            return;

        int16_t refNum = 0;
        if (OpenMovieFile(file.Path(), &refNum, fsRdPerm) != noErr) return;
        if (NewMovieFromFile(&movie_, refNum, nullptr, nullptr, 0, nullptr) != noErr) movie_ = nullptr;
        CloseMovieFile(refNum);
    }
    ~OneSampleMovie() {
        if (movie_) DisposeMovie(movie_);
    }
    OneSampleMovie(const OneSampleMovie&) = delete;
    OneSampleMovie& operator=(const OneSampleMovie&) = delete;
    Movie get() const { return movie_; }

private:
    Movie movie_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Road road;
    muxersim::SimMuxer* muxer = road.Muxer();
    if (!muxer || road.modePicks.empty() || size <= kHeaderBytes) return 0;
    if (!road.Begin(road.modePicks[data[0] % road.modePicks.size()])) return 0;
    const OSType codec = kCodecs[data[1] % std::size(kCodecs)];
    const PictureSize picture = SizeOf(data[2] & 0x3F);
    const bool play = (data[2] & 0x40) != 0;
    const uint8_t* given = data + kHeaderBytes;
    const size_t givenBytes = size - kHeaderBytes;

    size_t bytes = SampleBytes(codec, picture);
    if (bytes == 0) bytes = givenBytes;
    if (data[2] & 0x80) bytes = bytes * data[3] / 255;
    if (bytes == 0) return 0;

    {
        OneSampleMovie movie(road.movieFile, codec, picture, bytes, given, givenBytes);
        if (movie.get() && SetMovieVideoOutput(movie.get(), road.output) == noErr) {
            if (play) SetMovieRate(movie.get(), fixed1);
            MoviesTask(movie.get(), 0);
            // A frame shown now goes to the card as it is handed back, a
            // timed one at the next vertical; each goes on air at the one after.
            muxer->Step(2);
            if (play) SetMovieRate(movie.get(), 0);
            SetMovieVideoOutput(movie.get(), nullptr);
        }
    }
    Check(muxer->TakeViolations().empty(), "the Muxer's frame contracts broke");
    // The card's record of driver calls is for tests; let go of this input's,
    // so that an input leaves the heap as it found it and libFuzzer has no
    // cause to search it for leaks.
    road.cards[0].ClearCalls();
    return 0;
}
