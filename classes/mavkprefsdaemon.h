// The client of the preferences daemon, a background process outside the
// suite that keeps, for one board, the desktop-display enable and named
// register preferences. Every request is one event of class 'MAVK' to the
// daemon's process ID, carrying the board type and number; failures throw
// a long code: 0x04430021 when the daemon cannot be found, else the event
// layer's error or the daemon's own.
#pragma once

#include <cstdint>

#include "classes/mavktypes.h"
#include "foundation/appleevents.h"

using BoardType = MAVKBoardType;

constexpr int32_t kMAVKErrorDaemonNotFound = 0x04430021;

constexpr AEEventClass kMAVKEventClass = 'MAVK';
constexpr AEEventID kMAVKDesktopEvent = 'desk';
constexpr AEEventID kMAVKRegisterPrefEvent = 'regp';
constexpr AEEventID kMAVKRemoveEvent = 'remv';
constexpr AEKeyword kMAVKBoardTypeKeyword = 'brdt';
constexpr AEKeyword kMAVKBoardNumberKeyword = 'brdn';
constexpr AEKeyword kMAVKGetFlagKeyword = 'getf';
constexpr AEKeyword kMAVKRegisterNumberKeyword = 'regn';
constexpr AEKeyword kMAVKRegisterMaskKeyword = 'regm';
constexpr AEKeyword kMAVKRegisterValueKeyword = 'regv';
constexpr DescType kMAVKBoardTypeType = 'tbrd';

// One event to a target and its reply, both disposed of however the scope
// is left.
class MyAppleEvent {
public:
    MyAppleEvent(const AEAddressDesc& target, AEEventClass eventClass, AEEventID eventID);
    ~MyAppleEvent();
    MyAppleEvent(const MyAppleEvent&) = delete;
    MyAppleEvent& operator=(const MyAppleEvent&) = delete;

    AppleEvent& Event() { return _event; }
    // Sends and waits for the reply; a non-zero 'errn' in it is thrown.
    const AppleEvent& Send();

private:
    uint32_t _replyPort = 0;
    AppleEvent _event;
    AppleEvent _reply;
};

class MAVKPrefs {
public:
    // Finds the daemon through its process ID file, which must be a plain
    // file of root's or this user's that no one else may write, naming a
    // running process.
    MAVKPrefs(BoardType boardType, uint32_t boardNumber);
    ~MAVKPrefs();
    MAVKPrefs(const MAVKPrefs&) = delete;
    MAVKPrefs& operator=(const MAVKPrefs&) = delete;

    void SetDesktopEnable(bool enable);
    bool GetDesktopEnable();
    // The numbers travel as register number, mask, value.
    void SetRegisterPrefValue(const char* name, uint32_t registerNumber, uint32_t value, uint32_t mask);
    uint32_t GetRegisterPrefValue(const char* name);
    void RemovePreference(const char* name);
    void AddBoardInfo(AppleEvent& event);

private:
    AEAddressDesc _target;
    BoardType _boardType;
    uint32_t _boardNumber;
};
