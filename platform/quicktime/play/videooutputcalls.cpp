/*
 * Client calls for the video output selectors. Each function packs its arguments, in order, into
 * one CallComponent call on the instance `vo` with the selector of the same name, and returns the
 * component's result unchanged. None of them checks its arguments; out-pointers are passed through
 * for the component to fill.
 */
#include "quicktime/components/componentcall.h"
#include "quicktime/play/videooutput.h"

ComponentResult QTVideoOutputGetDisplayModeList(QTVideoOutputComponent vo, QTAtomContainer* outDisplayModeList) {
    return CallComponent(vo, kQTVideoOutputGetDisplayModeListSelect, outDisplayModeList);
}

ComponentResult QTVideoOutputSetClientName(QTVideoOutputComponent vo, ConstStringPtr str) {
    return CallComponent(vo, kQTVideoOutputSetClientNameSelect, str);
}

// Begin and End take no arguments beyond the instance; only the selector differs.
ComponentResult QTVideoOutputBegin(QTVideoOutputComponent vo) { return CallComponent(vo, kQTVideoOutputBeginSelect); }

ComponentResult QTVideoOutputEnd(QTVideoOutputComponent vo) { return CallComponent(vo, kQTVideoOutputEndSelect); }

ComponentResult QTVideoOutputSetDisplayMode(QTVideoOutputComponent vo, int32_t displayModeID) {
    return CallComponent(vo, kQTVideoOutputSetDisplayModeSelect, displayModeID);
}

ComponentResult QTVideoOutputGetDisplayMode(QTVideoOutputComponent vo, int32_t* displayModeID) {
    return CallComponent(vo, kQTVideoOutputGetDisplayModeSelect, displayModeID);
}

ComponentResult QTVideoOutputGetGWorld(QTVideoOutputComponent vo, GWorldPtr* gw) {
    return CallComponent(vo, kQTVideoOutputGetGWorldSelect, gw);
}

// Three out-pointers in one call: the base address, the row bytes and the color table, passed in
// that order after the selector.
ComponentResult QTVideoOutputGetGWorldParameters(QTVideoOutputComponent vo, Ptr* baseAddr, int32_t* rowBytes,
                                                 CTabHandle* colorTable) {
    return CallComponent(vo, kQTVideoOutputGetGWorldParametersSelect, baseAddr, rowBytes, colorTable);
}

// `index` picks which of the component's sound outputs is answered; the component decides what an
// index out of range returns.
ComponentResult QTVideoOutputGetIndSoundOutput(QTVideoOutputComponent vo, int32_t index,
                                               Component* outputComponent) {
    return CallComponent(vo, kQTVideoOutputGetIndSoundOutputSelect, index, outputComponent);
}

ComponentResult QTVideoOutputGetClock(QTVideoOutputComponent vo, ComponentInstance* clock) {
    return CallComponent(vo, kQTVideoOutputGetClockSelect, clock);
}

ComponentResult QTVideoOutputSetEchoPort(QTVideoOutputComponent vo, CGrafPtr echoPort) {
    return CallComponent(vo, kQTVideoOutputSetEchoPortSelect, echoPort);
}

// The same echo port argument as QTVideoOutputSetEchoPort, but sent with its own selector, so a
// component may route the two separately.
ComponentResult QTVideoOutputBaseSetEchoPort(QTVideoOutputComponent vo, CGrafPtr echoPort) {
    return CallComponent(vo, kQTVideoOutputBaseSetEchoPortSelect, echoPort);
}
