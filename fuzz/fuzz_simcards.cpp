// The TARN_SIM_CARDS reader. The first byte picks the input's form: the
// bytes as they are, or a list assembled from the reader's own tokens
// (types, boards, signals, separators), which random bytes rarely spell. A
// list that is read adds one card per entry; one that is refused says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"

namespace {

constexpr const char* kTokens[] = {
    "8",   "4",     "2",    ":",     ",",     "TARN2", "VORN2", "TARNNOX", "0x10174700", "in1=", "in2=",
    "ref=", "2",    "0",    "33",    "67",    "21",    "-1",    "=",       "4294967296", "x",    "",
};

std::string fromTokens(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) out += kTokens[data[i] % std::size(kTokens)];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input;
    if (size > 0 && data[0] % 2 == 0) {
        input.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else if (size > 0) {
        input = fromTokens(data + 1, size - 1);
    }
    std::string error;
    cardsim::SimBus& bus = cardsim::SimBus::Instance();
    const bool read = MAVKAddSimCards(input, "", cardsim::ClockMode::Instant, &error);
    const size_t entries = input.empty() ? 0 : size_t(std::count(input.begin(), input.end(), ',')) + 1;
    if (read && bus.CardCount() != entries) abort();
    if (!read && (error.empty() || bus.CardCount() >= entries)) abort();
    bus.Clear();
    return 0;
}
