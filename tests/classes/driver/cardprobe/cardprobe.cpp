// Opens board 0 of a type on the cards of TARN_SIM_CARDS, prints its board ID
// and, when asked, writes one register and prints one register:
//   tarn_card_probe TYPE [READ_REG] [WRITE_REG VALUE]
#include <cstdio>
#include <cstdlib>

#include "classes/mavkcard.h"
#include "classes/mavksimcards.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    MAVKAddSimCardsFromEnvironment();
    try {
        CMAVKCard card(0, false, static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 0)));
        if (!card.BoardOpened()) return 1;
        uint32_t value = 0;
        card.ReadRegister(50, &value);
        std::printf("board %08x\n", value);
        if (argc >= 5) card.WriteRegister(std::strtoul(argv[3], nullptr, 0), std::strtoul(argv[4], nullptr, 0));
        if (argc >= 3) {
            card.ReadRegister(std::strtoul(argv[2], nullptr, 0), &value);
            std::printf("register %08x\n", value);
        }
    } catch (long code) {
        std::printf("error %08lx\n", static_cast<unsigned long>(code));
        return 1;
    }
    return 0;
}
