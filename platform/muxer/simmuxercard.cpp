// The card's set-up as the Muxer reads and writes it: read through the
// device library when its registers have changed, never while the card
// does not answer, and kept to what a format has where the registers hold
// values none has.
#include <algorithm>
#include <array>
#include <iterator>

#include "cardsim/simcard.h"
#include "cardsim/simcardlock.h"
#include "classes/mavkregister.h"
#include "muxer/simmuxer.h"

namespace muxersim {

using QYX::Brisa::Settings;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;

namespace {

// The frame formats the settings record sizes.
constexpr int32_t kSizedFormats[] = {MAVK_FBF_10BIT_YCBCR, MAVK_FBF_8BIT_YCBCR,  MAVK_FBF_RGBA, MAVK_FBF_10BIT_DPX,
                                     MAVK_FBF_8BIT_DVCPRO, MAVK_FBF_8BIT_QREZ, MAVK_FBF_8BIT_HDV};

bool IsSizedFormat(int32_t format) {
    return std::find(std::begin(kSizedFormats), std::end(kSizedFormats), format) != std::end(kSizedFormats);
}

bool HasScale(int32_t frameRate) {
    Settings settings;
    settings.frameRate = frameRate;
    const int32_t scale = settings.GetScale();
    return scale > 0 && scale != QYX::Brisa::kFixRatioZeroByZero;
}

bool HasRaster(int32_t frameGeometry) {
    Settings settings;
    settings.frameGeometry = frameGeometry;
    return settings.GetIOWidth() > 0 && settings.GetIOHeight() > 0;
}

// A field of the set-up that frames are sized and timed by, and whether a
// value of it is one the settings record knows: a value none has (registers
// a failing card or another hand left wild) would make every client's frame
// a caller's error.
struct SizingField {
    int32_t Settings::*field;
    bool (*known)(int32_t value);
    const char* name;
};
constexpr SizingField kSizingFields[] = {
    {&Settings::frameRate, HasScale, "frame rate"},
    {&Settings::frameGeometry, HasRaster, "frame geometry"},
    {&Settings::videoInFormat, IsSizedFormat, "input frame-buffer format"},
    {&Settings::videoOutFormat, IsSizedFormat, "output frame-buffer format"},
};

// The card's own fields of `from` over `settings`.
void TakeCardFields(const Settings& from, Settings& settings) {
    settings.videoFormat = from.videoFormat;
    settings.frameRate = from.frameRate;
    settings.frameGeometry = from.frameGeometry;
    settings.standard = from.standard;
    settings.videoInFormat = from.videoInFormat;
    settings.videoOutFormat = from.videoOutFormat;
}

}  // namespace

size_t SimMuxer::FrameBytes(const Settings& settings, bool input) {
    if (!IsSizedFormat(input ? settings.videoInFormat : settings.videoOutFormat)) return 0;
    return static_cast<size_t>(std::max(settings.GetFrameSize(input), 0));
}

std::optional<SimMuxer::SetUpWords> SimMuxer::ReadSetUpWords() const {
    // The card fields of the set-up: rate, raster, standard and the two
    // channels' frame-buffer formats (the video format derives from them).
    struct Field {
        MAVKField field;
        uint32_t select;
    };
    static constexpr Field kFields[] = {
        {MAVKField::FrameRate, 0},
        {MAVKField::FrameRateHigh, 0},
        {MAVKField::FrameGeometry, 0},
        {MAVKField::Standard, 0},
        {MAVKField::Smpte372, 0},
        {MAVKField::FrameBufferFormat, kInputChannel},
        {MAVKField::FrameBufferFormat, kOutputChannel},
    };
    static constexpr SetUpWords kRegisters = [] {
        static_assert(std::size(kFields) == std::tuple_size_v<SetUpWords>);
        SetUpWords registers{};
        for (size_t i = 0; i < registers.size(); ++i)
            registers[i] = MAVKFieldRegister(MAVKRegisterFieldOf(kFields[i].field), kFields[i].select);
        return registers;
    }();
    SetUpWords words{};
    if (cardSilent_) return std::nullopt;
    try {
        simCard_->Regs(kRegisters, words);
    } catch (const cardsim::CardStateUnusable&) {
        cardSilent_ = true;
        return std::nullopt;
    }
    return words;
}

size_t SimMuxer::FrameBufferBytes() const {
    if (cardSilent_) return 0;
    try {
        return simCard_->CurrentFrameBufferSize();
    } catch (const cardsim::CardStateUnusable&) {
        cardSilent_ = true;
        return 0;
    }
}

Settings SimMuxer::ReadCard() {
    Settings settings;
    bool silent;
    {
        std::lock_guard guard(lock_);
        settings = answers_.settings;
        silent = cardStopped_ || cardSilent_;
    }
    std::string unknown;
    {
        std::lock_guard card(cardLock_);
        // A card that does not answer gives what it held when it was last
        // read: each read would wait for it in vain.
        const auto before = silent ? std::nullopt : ReadSetUpWords();
        if (cardSetUp_ && (!before || cardSetUp_->words == *before)) {
            TakeCardFields(cardSetUp_->read, settings);
            return settings;
        }
        if (!before) return settings;
        cardSetUp_.reset();
        MAVKVideoFormat format = MAVK_FORMAT_UNKNOWN;
        MAVKFrameRate rate = MAVK_FRAMERATE_UNKNOWN;
        MAVKFrameGeometry geometry = MAVK_FG_1920x1080;
        MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
        MAVKFrameBufferFormat input = MAVK_FBF_8BIT_YCBCR, output = MAVK_FBF_8BIT_YCBCR;
        const bool read[] = {card_->GetVideoFormat(&format),
                             card_->GetFrameRate(&rate),
                             card_->GetFrameGeometry(&geometry),
                             card_->GetStandard(&standard),
                             card_->GetFrameBufferFormat(kInputChannel, &input),
                             card_->GetFrameBufferFormat(kOutputChannel, &output)};
        // A field whose read failed keeps the held answer, as does one that
        // holds a value no format has.
        Settings fromCard = settings;
        if (read[0]) fromCard.videoFormat = static_cast<int32_t>(format);
        if (read[1]) fromCard.frameRate = static_cast<int32_t>(rate);
        if (read[2]) fromCard.frameGeometry = static_cast<int32_t>(geometry);
        if (read[3]) fromCard.standard = static_cast<int32_t>(standard);
        if (read[4]) fromCard.videoInFormat = static_cast<int32_t>(input);
        if (read[5]) fromCard.videoOutFormat = static_cast<int32_t>(output);
        for (const SizingField& f : kSizingFields) {
            if (f.known(fromCard.*f.field)) continue;
            unknown += (unknown.empty() ? "" : ", ") + std::string(f.name) + " " + std::to_string(fromCard.*f.field);
            fromCard.*f.field = settings.*f.field;
        }
        settings = fromCard;
        const bool whole = std::all_of(std::begin(read), std::end(read), [](bool r) { return r; });
        // Kept only when every read succeeded and no register moved under them.
        if (whole && ReadSetUpWords() == before) cardSetUp_ = CardSetUp{*before, settings};
    }
    std::lock_guard guard(lock_);
    if (unknown != unknownSetUp_) {
        Log(unknown.empty() ? "the card's set-up reads as one a format has again"
                            : "the card's set-up reads as " + unknown +
                                  ", which no format has: those applied last stand for them");
        unknownSetUp_ = unknown;
    }
    return settings;
}

void SimMuxer::ApplyAgainOnNewCard() {
    const uint32_t moves = simCard_->StateFileMoves();
    if (moves == stateMoves_) return;
    stateMoves_ = moves;
    Settings held;
    std::array<bool, 2> applied;
    {
        std::lock_guard guard(lock_);
        held = answers_.settings;
        applied = appliedTo_;
        if (applied[kMuxerInput] || applied[kMuxerOutput])
            Log("the card moved to a new state file, made afresh: the settings its clients applied are applied again");
    }
    for (const int32_t direction : {kMuxerInput, kMuxerOutput}) {
        if (applied[direction]) WriteCard(direction, held);
    }
}

void SimMuxer::WriteCard(int32_t direction, const Settings& s) {
    bool written;
    MAVKChannel channel;
    int32_t bufferFormat;
    {
        std::lock_guard card(cardLock_);
        written = card_->SetVideoFormat(static_cast<MAVKVideoFormat>(s.videoFormat));
        // The record's own rate, raster and standard stand, where a row runs
        // the card differently from its video format's defaults.
        MAVKFrameRate rate = MAVK_FRAMERATE_UNKNOWN;
        if (card_->GetFrameRate(&rate) && rate != static_cast<MAVKFrameRate>(s.frameRate))
            written = card_->SetFrameRate(static_cast<MAVKFrameRate>(s.frameRate)) && written;
        MAVKFrameGeometry geometry = MAVK_FG_1920x1080;
        if (card_->GetFrameGeometry(&geometry) && geometry != static_cast<MAVKFrameGeometry>(s.frameGeometry))
            written = card_->SetFrameGeometry(static_cast<MAVKFrameGeometry>(s.frameGeometry)) && written;
        MAVKStandard standard = MAVK_STANDARD_UNKNOWN;
        if (card_->GetStandard(&standard) && standard != static_cast<MAVKStandard>(s.standard))
            written = card_->SetStandard(static_cast<MAVKStandard>(s.standard)) && written;
        channel = direction == kMuxerInput ? kInputChannel : kOutputChannel;
        bufferFormat = direction == kMuxerInput ? s.videoInFormat : s.videoOutFormat;
        written = card_->SetFrameBufferFormat(channel, static_cast<MAVKFrameBufferFormat>(bufferFormat)) && written;
    }
    if (!written) {
        std::lock_guard guard(lock_);
        Log("the card refused part of video format " + std::to_string(s.videoFormat) + ", frame-buffer format " +
            std::to_string(bufferFormat) + " on channel " + std::to_string(channel));
    }
}

}  // namespace muxersim
