/*
 * Turns a comma-separated card list into simulated cards on the shared SimBus and builds each
 * card's power-up configuration from the board capability functions plus the per-board table
 * below. MAVKAddSimCards splits the list on commas and hands each entry to ReadEntry. ReadEntry
 * reads the board type, the board (by number or name) and any connector signals. MAVKSimCardConfig
 * then builds the configuration, the entry's type replaces the board's own type, the card is added
 * and its input and reference formats are set. The first bad entry stops the walk with a reason
 * string. MAVKAddSimCardsFromEnvironment drives this from environment variables and then runs a
 * start-up item over the bus.
 */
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
    // MAVKSimCardConfig pushes every numeric value from firstStored up to this one, both ends
    // included.
    MAVKBitfileType lastStored;
    const char* pciDesign;         // a PCI bitfile information block, when set
    cardsim::CardBus bus;
};

constexpr auto kPci33 = cardsim::CardBus::Pci33;
constexpr auto kPci66 = cardsim::CardBus::Pci66;
constexpr auto kPciX = cardsim::CardBus::PciX133;

// Row order is the order BoardNames lists and MAVKSimBoardIDs returns. Both lookups return the
// first match, so a repeated ID or name would hide any later row.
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

// Linear search by ID. It gives nullptr when the ID has no row; MAVKSimCardConfig then leaves the
// bitfile, PCI and bus fields at their defaults.
const SimBoard* FindBoard(uint32_t id) {
    const auto* found = std::find_if(std::begin(kSimBoards), std::end(kSimBoards),
                                     [id](const SimBoard& b) { return b.id == id; });
    return found == std::end(kSimBoards) ? nullptr : found;
}

// A whole decimal number, or a hexadecimal one after "0x" where hex is allowed.
std::optional<uint32_t> ReadNumber(std::string_view text, bool hexAllowed) {
    // Hex needs more than two characters and a leading 0x or 0X. "0x1F" reads as 31 in base 16,
    // and "0x" alone falls through to decimal and fails at the 'x'.
    const bool hex = hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // Empty digits, a sign, spaces, trailing characters or a value past uint32_t (from_chars gives
    // result_out_of_range) all yield nullopt.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string BoardNames() {
    std::string names;
    // Joins the names with ", " in table order, for example "PAVON, TARN_SD, ...", for error
    // messages.
    for (const auto& b : kSimBoards) names += (names.empty() ? "" : ", ") + std::string(b.name);
    return names;
}

// The text is tried as a number first, hex allowed, so a numeric text with no matching row fails
// without trying names. Names must match exactly, case included.
const SimBoard* FindBoard(std::string_view text, std::string* reason) {
    if (const auto id = ReadNumber(text, true)) {
        if (const SimBoard* board = FindBoard(*id)) return board;
        *reason = "no board with ID " + std::string(text);
        return nullptr;
    }
    const auto* found = std::find_if(std::begin(kSimBoards), std::end(kSimBoards),
                                     [text](const SimBoard& b) { return text == b.name; });
    if (found != std::end(kSimBoards)) return found;
    *reason = "no board named \"" + std::string(text) + "\" (boards: " + BoardNames() + ", or a board ID)";
    return nullptr;
}

// The signals an entry puts on the card's connectors, after the board:
// ":in1=<format>", ":in2=<format>" and ":ref=<format>", a video format
// number, 0 for no signal.
struct SimSignals {
    std::optional<uint32_t> input1;
    std::optional<uint32_t> input2;
    std::optional<uint32_t> reference;
};

constexpr const char* kSignalForms = "in1=F, in2=F or ref=F, F a video format number";

// The signal a part names; false with the reason when it names none.
bool ParseSignal(std::string_view part, SimSignals& signals, std::string* reason) {
    // Splits at the first '=' only, so "in1=2=3" leaves "2=3" as the number, which ReadNumber
    // refuses.
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
        *reason = "\"" + std::string(part) + "\" is not a signal (" + kSignalForms + ")";
        return false;
    }
    const std::string_view name = part.substr(0, equals);
    const std::string_view number = part.substr(equals + 1);
    // Points at the field to fill. Naming the same connector twice keeps the last value.
    std::optional<uint32_t>* connector = name == "in1"   ? &signals.input1
                                         : name == "in2" ? &signals.input2
                                         : name == "ref" ? &signals.reference
                                                         : nullptr;
    if (connector == nullptr) {
        *reason = "no connector \"" + std::string(name) + "\" (" + kSignalForms + ")";
        return false;
    }
    const auto format = ReadNumber(number, false);
    if (!format) {
        *reason = "\"" + std::string(number) + "\" is not a video format number";
        return false;
    }
    // A format counts as known when it equals MAVK_FORMAT_UNKNOWN (no signal) or its display
    // string is not empty. Decimal only, so "in1=0x2" is refused.
    const bool known = *format == MAVK_FORMAT_UNKNOWN ||
                       *MAVKVideoFormatDisplayString(static_cast<MAVKVideoFormat>(*format)) != '\0';
    if (!known) {
        *reason = "no video format " + std::to_string(*format);
        return false;
    }
    *connector = *format;
    return true;
}

// Every part between the colons must be a signal: "in1=2:" is refused.
bool ParseSignals(std::string_view parts, SimSignals& signals, std::string* reason) {
    // substr(0, npos) takes the whole remainder for the last part. "in1=2:ref=2" reads "in1=2",
    // then "ref=2", then ends. A trailing colon leaves an empty part, which fails for lack of '='.
    // Fields already set stay set, but ReadEntry drops the whole entry on failure.
    for (;;) {
        const size_t colon = parts.find(':');
        if (!ParseSignal(parts.substr(0, colon), signals, reason)) return false;
        if (colon == std::string_view::npos) return true;
        parts = parts.substr(colon + 1);
    }
}

// One entry of the list: "<board type>:<board>[:<signal>...]".
struct SimEntry {
    uint32_t type = 0;
    const SimBoard* board = nullptr;
    SimSignals signals;
};

// The board types the simulated bus has a driver for.
constexpr const char* kDriverTypes = "1, 2, 4 or 8";

// Checks run in order: entry empty, type a decimal number, a driver for that type, a board
// present, board found, then signals. For example, "8:TARN2:in1=2" gives type 8, board TARN2 and
// input1 2, while "8" alone fails with the no-board reason.
std::optional<SimEntry> ReadEntry(std::string_view entry, std::string* reason) {
    if (entry.empty()) {
        *reason = "an empty entry";
        return std::nullopt;
    }
    const size_t colon = entry.find(':');
    const std::string_view typeText = entry.substr(0, colon);
    SimEntry read;
    if (const auto type = ReadNumber(typeText, false)) {
        read.type = *type;
    } else {
        *reason = "the board type \"" + std::string(typeText) + "\" is not a number (" + kDriverTypes + ")";
        return std::nullopt;
    }
    // ServiceClassOf answering nullptr is taken as no driver for the type.
    if (cardsim::ServiceClassOf(read.type) == nullptr) {
        *reason = "no driver for board type " + std::string(typeText) + " (" + kDriverTypes + ")";
        return std::nullopt;
    }
    if (colon == std::string_view::npos) {
        *reason = "no board after the board type (TYPE:BOARD, for example 8:TARN2)";
        return std::nullopt;
    }
    const std::string_view rest = entry.substr(colon + 1);
    const size_t signalsAt = rest.find(':');
    // FindBoard fills reason itself when it fails.
    read.board = FindBoard(rest.substr(0, signalsAt), reason);
    if (read.board == nullptr) return std::nullopt;
    if (signalsAt != std::string_view::npos && !ParseSignals(rest.substr(signalsAt + 1), read.signals, reason)) {
        return std::nullopt;
    }
    return read;
}

// The entries an unreadable one stops the list before, named so that no card
// goes missing without a word.
std::string EntriesLeftOut(std::string_view rest) {
    return rest.empty() ? std::string() : "; the entries after it are not added: " + std::string(rest);
}

}  // namespace

const std::vector<MAVKBoardID>& MAVKSimBoardIDs() {
    // Built once on first call; C++ static initialisation runs the lambda a single time even with
    // concurrent callers.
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
    // The nominal output timing is derived for the same default format chosen above, so timing and
    // standard agree.
    config.initialOutputTiming = MAVKNominalOutputTiming(boardID, config.boardType, format);
    config.routesCrosspoint = MAVKBoardNeedsRoutingSetup(boardID);
    // A board ID with no table row keeps the SimCardConfig defaults for videoBitfileType,
    // storedBitfiles, the PCI information and the bus.
    if (const SimBoard* board = FindBoard(boardID)) {
        config.videoBitfileType = board->videoBitfile;
        // The t != 0 test makes a zero firstStored push nothing. TARNNOX pushes each value from
        // MAVK_BITFILE_NOX_SD through MAVK_BITFILE_NOX_HD.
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
    // Commas are counted before any card is added. Sixteen entries have fifteen commas and pass,
    // while seventeen are refused with nothing added.
    if (static_cast<size_t>(std::count(cards.begin(), cards.end(), ',')) >= kMostSimCards) {
        *error = "more than " + std::to_string(kMostSimCards) + " cards listed";
        return false;
    }
    // Every entry between commas is read, so an empty one anywhere, the
    // last included, is refused alike.
    for (bool more = !cards.empty(); more;) {
        const size_t comma = cards.find(',');
        const std::string_view entry = cards.substr(0, comma);
        // cards is advanced before the entry is read, so on failure EntriesLeftOut sees only the
        // entries after the bad one. For "8:TARN2," the second pass reads "" and fails as an empty
        // entry.
        more = comma != std::string_view::npos;
        cards = more ? cards.substr(comma + 1) : std::string_view{};
        std::string reason;
        const auto read = ReadEntry(entry, &reason);
        if (!read) {
            *error = "not a card: \"" + std::string(entry) + "\": " + reason + EntriesLeftOut(cards);
            return false;
        }
        // The configuration comes from the board's own ID; only boardType, clock and dmaPaced are
        // then overridden.
        cardsim::SimCardConfig config = MAVKSimCardConfig(read->board->id);
        // The entry's type wins: a board may be put behind another driver.
        config.boardType = read->type;
        config.clock = clock;
        // A card in real time moves its DMA at its bus's rate, as it gives
        // its verticals at the frame rate.
        config.dmaPaced = clock == cardsim::ClockMode::RealTime;
        // Only std::runtime_error is turned into a reason here; any other exception leaves this
        // function. Cards added by earlier passes are not removed on failure.
        try {
            cardsim::SimCard& card = cardsim::SimBus::Instance().AddCard(config, stateDir);
            const SimSignals& signals = read->signals;
            if (signals.input1) card.SetInputFormat(1, *signals.input1);
            if (signals.input2) card.SetInputFormat(2, *signals.input2);
            if (signals.reference) card.SetReferenceFormat(*signals.reference);
        } catch (const std::runtime_error& e) {
            *error = "\"" + std::string(entry) + "\": " + e.what() + EntriesLeftOut(cards);
            return false;
        }
    }
    return true;
}

void MAVKAddSimCardsFromEnvironment(const MAVKSimCardStartupItem& startupItem) {
    const char* cards = std::getenv("TARN_SIM_CARDS");
    const char* stateDir = std::getenv("TARN_SIM_STATE_DIR");
    // An unset or empty list returns before the start-up item, so that item is not run over the
    // bus in this case.
    if (cards == nullptr || *cards == '\0') return;
    std::string error;
    // An unset TARN_SIM_STATE_DIR is passed on as an empty string.
    if (!MAVKAddSimCards(cards, stateDir != nullptr ? stateDir : "", cardsim::ClockMode::RealTime,
                         &error)) {
        // A failure is only reported. The walk below still runs, so cards added before the bad
        // entry still get the start-up item.
        std::fprintf(stderr, "TARN_SIM_CARDS: %s\n", error.c_str());
    }
    // An empty std::function means there is no start-up item to call.
    if (!startupItem) return;
    // Board numbers count the cards of one type in the order they were added.
    cardsim::SimBus& bus = cardsim::SimBus::Instance();
    // Walks these six types over the whole bus, which includes cards added by any earlier call,
    // not only by this one.
    for (const auto type : {BOARDTYPE_PAVON, BOARDTYPE_TSD, BOARDTYPE_THD, BOARDTYPE_ZEBTARN, BOARDTYPE_TARN2,
                            BOARDTYPE_TARNX}) {
        // Numbers start at 0 and stop at the first number Find has no card for, so a gap ends the
        // walk for that type.
        for (uint16_t number = 0; const cardsim::SimCard* card = bus.Find(type, number); ++number) {
            // Cards that report PoweredUpHere false are skipped.
            if (card->PoweredUpHere()) startupItem(number, type);
        }
    }
}
