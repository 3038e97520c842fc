#include "classes/mavksimcards.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "cardsim/simbus.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavkcard.h"
#include "classes/mavkenumnames.h"

namespace {

// What the simulated card of each board knows beyond the capability table:
// the name TARN_SIM_CARDS gives it, the bitfiles its driver keeps and the
// bus it sits in.
struct SimBoard {
    MAVKBoardID id;
    const char* name;
    MAVKBitfileType videoBitfile;
    MAVKBitfileType firstStored;   // stored bitfiles, none when 0
    MAVKBitfileType lastStored;
    const char* pciDesign;         // a PCI bitfile information block, when set
    cardsim::CardBus bus;
};

constexpr auto kPci33 = cardsim::CardBus::Pci33;
constexpr auto kPci66 = cardsim::CardBus::Pci66;
constexpr auto kPciX = cardsim::CardBus::PciX133;

constexpr SimBoard kSimBoards[] = {
    {BOARD_ID_PAVON, "PAVON", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_TARN_SD, "TARN_SD", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_VORN_HD_JX, "VORN_HD_JX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_TARNQ_JX, "TARNQ_JX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_VORN_SD_JX, "VORN_SD_JX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_TARN_HD, "TARN_HD", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_TARN_HD2, "TARN_HD2", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_VORN_SD22_JX, "VORN_SD22_JX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci33},
    {BOARD_ID_VORN_SD, "VORN_SD", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_VORN_HD, "VORN_HD", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_TARNQ, "TARNQ", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_VORN_HD22, "VORN_HD22", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_VORN_SD22, "VORN_SD22", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_PAVON2, "PAVON2", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_VORN_HD22_JX, "VORN_HD22_JX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_PAVON2_JX, "PAVON2_JX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_TARN2, "TARN2", MAVK_BITFILE_TARN2_DOWNCONVERT, MAVK_BITFILE_TARN2_DOWNCONVERT,
     MAVK_BITFILE_TARN2_UPCONVERT, "tarn2pcix.ncd", kPciX},
    {BOARD_ID_VORNLARK, "VORNLARK", MAVK_BITFILE_LARK_HD, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_VORNLARK2, "VORNLARK2", MAVK_BITFILE_LARK2_HD, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_TARNMIRA, "TARNMIRA", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPci66},
    {BOARD_ID_TARNNOX, "TARNNOX", MAVK_BITFILE_NOX_HD, MAVK_BITFILE_NOX_SD, MAVK_BITFILE_NOX_HD, nullptr, kPci66},
    {BOARD_ID_VORN2, "VORN2", MAVK_BITFILE_TARN3_DOWNCONVERT, MAVK_BITFILE_TARN3_DOWNCONVERT,
     MAVK_BITFILE_TARN3_720_TO_1080, "vorn2kpcix.ncd", kPciX},
    {BOARD_ID_TARNX, "TARNX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPciX},
    {BOARD_ID_VORNX, "VORNX", MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, MAVK_BITFILE_NONE, nullptr, kPciX},
};

const SimBoard* FindBoard(uint32_t id) {
    const auto* found = std::find_if(std::begin(kSimBoards), std::end(kSimBoards),
                                     [id](const SimBoard& b) { return b.id == id; });
    return found == std::end(kSimBoards) ? nullptr : found;
}

const SimBoard* FindBoard(std::string_view text) {
    uint32_t id = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, hex ? 16 : 10);
    if (ec == std::errc() && end == digits.data() + digits.size()) return FindBoard(id);
    const auto* found = std::find_if(std::begin(kSimBoards), std::end(kSimBoards),
                                     [text](const SimBoard& b) { return text == b.name; });
    return found == std::end(kSimBoards) ? nullptr : found;
}

// The signals an entry puts on the card's connectors, after the board:
// ":in1=<format>", ":in2=<format>" and ":ref=<format>", a video format
// number, 0 for no signal.
struct SimSignals {
    std::optional<uint32_t> input1;
    std::optional<uint32_t> input2;
    std::optional<uint32_t> reference;
};

bool ParseSignal(std::string_view part, SimSignals& signals) {
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = part.substr(0, equals);
    const std::string_view number = part.substr(equals + 1);
    uint32_t format = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), format);
    if (ec != std::errc() || end != number.data() + number.size() || number.empty()) return false;
    const bool known = format == MAVK_FORMAT_UNKNOWN ||
                       *MAVKVideoFormatDisplayString(static_cast<MAVKVideoFormat>(format)) != '\0';
    if (!known) return false;
    if (name == "in1") {
        signals.input1 = format;
    } else if (name == "in2") {
        signals.input2 = format;
    } else if (name == "ref") {
        signals.reference = format;
    } else {
        return false;
    }
    return true;
}

// Every part between the colons must be a signal: "in1=2:" is refused.
bool ParseSignals(std::string_view parts, SimSignals& signals) {
    for (;;) {
        const size_t colon = parts.find(':');
        if (!ParseSignal(parts.substr(0, colon), signals)) return false;
        if (colon == std::string_view::npos) return true;
        parts = parts.substr(colon + 1);
    }
}

}  // namespace

const std::vector<MAVKBoardID>& MAVKSimBoardIDs() {
    static const std::vector<MAVKBoardID> ids = [] {
        std::vector<MAVKBoardID> all;
        for (const auto& b : kSimBoards) all.push_back(b.id);
        return all;
    }();
    return ids;
}

cardsim::SimCardConfig MAVKSimCardConfig(MAVKBoardID boardID) {
    cardsim::SimCardConfig config;
    config.boardType = MAVKBoardGetBoardType(boardID);
    config.boardID = boardID;
    config.frameBufferSize = MAVKBoardGetFrameBufferSize(boardID);
    config.frameBuffers2K = MAVKBoardCanDo2KVideo(boardID);
    // SD-only boards power up in 525 lines, every other in 1080i at 29.97.
    const MAVKVideoFormat format =
        MAVKBoardCanDoHDVideo(boardID) ? MAVK_FORMAT_1080i_5994 : MAVK_FORMAT_525_5994;
    config.initialStandard = MAVKVideoFormatStandard(format);
    config.initialGeometry = MAVKVideoFormatFrameGeometry(format);
    config.initialRate = MAVKVideoFormatFrameRate(format);
    config.initialOutputTiming = MAVKNominalOutputTiming(boardID, config.boardType, format);
    if (const SimBoard* board = FindBoard(boardID)) {
        config.videoBitfileType = board->videoBitfile;
        for (uint32_t t = board->firstStored; t != 0 && t <= board->lastStored; ++t) {
            config.storedBitfiles.push_back(t);
        }
        if (board->pciDesign != nullptr) {
            config.hasPciBitfileInfo = true;
            config.pciDesign = board->pciDesign;
        }
        config.bus = board->bus;
    }
    return config;
}

bool MAVKAddSimCards(std::string_view cards, const std::string& stateDir, cardsim::ClockMode clock,
                     std::string* error) {
    if (static_cast<size_t>(std::count(cards.begin(), cards.end(), ',')) >= kMostSimCards) {
        *error = "more than " + std::to_string(kMostSimCards) + " cards listed";
        return false;
    }
    // Every entry between commas is read, so an empty one anywhere, the
    // last included, is refused alike.
    for (bool more = !cards.empty(); more;) {
        const size_t comma = cards.find(',');
        const std::string_view entry = cards.substr(0, comma);
        more = comma != std::string_view::npos;
        cards = more ? cards.substr(comma + 1) : std::string_view{};
        const size_t colon = entry.find(':');
        uint32_t type = 0;
        const std::string_view typeText = entry.substr(0, colon);
        const auto [end, ec] = std::from_chars(typeText.data(), typeText.data() + typeText.size(), type);
        const SimBoard* board = nullptr;
        SimSignals signals;
        bool signalsOK = true;
        if (colon != std::string_view::npos) {
            const std::string_view rest = entry.substr(colon + 1);
            const size_t signalsAt = rest.find(':');
            board = FindBoard(rest.substr(0, signalsAt));
            if (signalsAt != std::string_view::npos) signalsOK = ParseSignals(rest.substr(signalsAt + 1), signals);
        }
        if (ec != std::errc() || end != typeText.data() + typeText.size() || board == nullptr || !signalsOK ||
            cardsim::ServiceClassOf(type) == nullptr) {
            *error = "not a card: \"" + std::string(entry) + "\"";
            return false;
        }
        cardsim::SimCardConfig config = MAVKSimCardConfig(board->id);
        // The entry's type wins: a board may be put behind another driver.
        config.boardType = type;
        config.clock = clock;
        // A card in real time moves its DMA at its bus's rate, as it gives
        // its verticals at the frame rate.
        config.dmaPaced = clock == cardsim::ClockMode::RealTime;
        try {
            cardsim::SimCard& card = cardsim::SimBus::Instance().AddCard(config, stateDir);
            if (signals.input1) card.SetInputFormat(1, *signals.input1);
            if (signals.input2) card.SetInputFormat(2, *signals.input2);
            if (signals.reference) card.SetReferenceFormat(*signals.reference);
        } catch (const std::runtime_error& e) {
            *error = e.what();
            return false;
        }
    }
    return true;
}

void MAVKAddSimCardsFromEnvironment(const MAVKSimCardStartupItem& startupItem) {
    const char* cards = std::getenv("TARN_SIM_CARDS");
    const char* stateDir = std::getenv("TARN_SIM_STATE_DIR");
    if (cards == nullptr || *cards == '\0') return;
    std::string error;
    if (!MAVKAddSimCards(cards, stateDir != nullptr ? stateDir : "", cardsim::ClockMode::RealTime,
                         &error)) {
        std::fprintf(stderr, "TARN_SIM_CARDS: %s\n", error.c_str());
    }
    if (!startupItem) return;
    // Board numbers count the cards of one type in the order they were added.
    cardsim::SimBus& bus = cardsim::SimBus::Instance();
    for (const auto type : {BOARDTYPE_PAVON, BOARDTYPE_TSD, BOARDTYPE_THD, BOARDTYPE_ZEBTARN, BOARDTYPE_TARN2,
                            BOARDTYPE_TARNX}) {
        for (uint16_t number = 0; const cardsim::SimCard* card = bus.Find(type, number); ++number) {
            if (card->PoweredUpHere()) startupItem(number, type);
        }
    }
}
