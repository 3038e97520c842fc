// Scans the cards of TARN_SIM_CARDS as the applications do at start-up and
// prints one line per board found, then the count:
//   type 8 number 0 id 10174700 "TARN2  - 0"
#include <cstdio>

#include "classes/mavkboardscan.h"
#include "classes/mavksimcards.h"

int main() {
    MAVKAddSimCardsFromEnvironment();
    const CMAVKBoardScan scan(true, CMAVKBoardScan::kAllBoardTypes);
    for (const OurBoardInfo& board : scan.GetBoardList()) {
        std::printf("type %d number %d id %08x \"%s\"\n", board.boardType, board.boardNumber, board.boardID,
                    board.boardDescription);
    }
    std::printf("%u boards\n", scan.GetBoardCount());
    return 0;
}
