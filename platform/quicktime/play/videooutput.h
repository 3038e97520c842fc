// Video output components ('vout'): their selectors, the client calls a
// program or component makes on one, and the platform's base video output
// ('vout'/'base'), which a card's video output opens as its delegate and
// makes its target.
//
// The base output keeps the client's name, whether the output is begun
// (a second Begin answers videoOutputInUseErr, an End while not begun
// paramErr), the display mode and echo port it is told, and makes the
// output's GWorld from its target: the size ('dimn') and pixel type ('pixl')
// of the current mode in the target's mode list, over the address and row
// bytes the target answers. For the card that address is no pixel memory:
// its pixel type routes every frame to the card's codec, and nothing here
// writes into the world.
#pragma once

#include "quicktime/toolbox/atoms.h"
#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"

constexpr OSType QTVideoOutputComponentType = 'vout';
constexpr OSType QTVideoOutputComponentBaseSubType = 'base';

constexpr OSErr videoOutputInUseErr = -2090;

enum : int16_t {
    kQTVideoOutputGetDisplayModeListSelect = 1,
    kQTVideoOutputGetCurrentClientNameSelect = 2,
    kQTVideoOutputSetClientNameSelect = 3,
    kQTVideoOutputGetClientNameSelect = 4,
    kQTVideoOutputBeginSelect = 5,
    kQTVideoOutputEndSelect = 6,
    kQTVideoOutputSetDisplayModeSelect = 7,
    kQTVideoOutputGetDisplayModeSelect = 8,
    kQTVideoOutputCustomConfigureDisplaySelect = 9,
    kQTVideoOutputSaveStateSelect = 10,
    kQTVideoOutputRestoreStateSelect = 11,
    kQTVideoOutputGetGWorldSelect = 12,
    kQTVideoOutputGetGWorldParametersSelect = 13,
    kQTVideoOutputGetIndSoundOutputSelect = 14,
    kQTVideoOutputGetClockSelect = 15,
    kQTVideoOutputSetEchoPortSelect = 16,
    kQTVideoOutputGetIndImageDecompressorSelect = 17,
    kQTVideoOutputBaseSetEchoPortSelect = 18,
};

using QTVideoOutputComponent = ComponentInstance;

ComponentResult QTVideoOutputGetDisplayModeList(QTVideoOutputComponent vo, QTAtomContainer* outDisplayModeList);
ComponentResult QTVideoOutputSetClientName(QTVideoOutputComponent vo, ConstStringPtr str);
ComponentResult QTVideoOutputBegin(QTVideoOutputComponent vo);
ComponentResult QTVideoOutputEnd(QTVideoOutputComponent vo);
ComponentResult QTVideoOutputSetDisplayMode(QTVideoOutputComponent vo, int32_t displayModeID);
ComponentResult QTVideoOutputGetDisplayMode(QTVideoOutputComponent vo, int32_t* displayModeID);
ComponentResult QTVideoOutputGetGWorld(QTVideoOutputComponent vo, GWorldPtr* gw);
ComponentResult QTVideoOutputGetGWorldParameters(QTVideoOutputComponent vo, Ptr* baseAddr, int32_t* rowBytes,
                                                 CTabHandle* colorTable);
ComponentResult QTVideoOutputGetIndSoundOutput(QTVideoOutputComponent vo, int32_t index,
                                               Component* outputComponent);
ComponentResult QTVideoOutputGetClock(QTVideoOutputComponent vo, ComponentInstance* clock);
ComponentResult QTVideoOutputSetEchoPort(QTVideoOutputComponent vo, CGrafPtr echoPort);
ComponentResult QTVideoOutputBaseSetEchoPort(QTVideoOutputComponent vo, CGrafPtr echoPort);

namespace quicktime {

Component RegisterBaseVideoOutput();

// The echo port the output was told (through its base, whose target it
// is); null when none, or when the output has no base of ours.
CGrafPtr VideoOutputEchoPort(ComponentInstance output);

}  // namespace quicktime
