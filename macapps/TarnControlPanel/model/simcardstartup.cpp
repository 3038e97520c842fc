#include "model/simcardstartup.h"

#include "classes/mavkpreferences.h"
#include "classes/mavksimcards.h"
#include "model/cmodel.h"

void AddSimCardsAndBoot() {
    MAVKAddSimCardsFromEnvironment([](uint16_t boardNumber, MAVKBoardType boardType) {
        // The start-up item reads the control panel's settings, not the program's own.
        SetRegistryDomain(kTarnPreferencesDomain);
        {
            CModel model(boardNumber, boardType);
            model.InitBoard();
        }
        SetRegistryDomain(kRegistryCurrentApplication);
    });
}
