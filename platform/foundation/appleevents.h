// Inter-process events as the old platform's event manager offers them, for
// the few calls a client of a background process makes: descriptors, an
// event with attributes and parameters, and a send that waits for the
// reply. Each process receives at a Unix-domain socket named by its process
// ID in a folder of the user's (the runtime folder, else the root folder)
// that no one else may write. Values travel as given, in host order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/types.h"

using Size = int32_t;  // as the media framework layer has it
using DescType = OSType;
using AEKeyword = OSType;
using AEEventClass = OSType;
using AEEventID = OSType;
using AEReturnID = int16_t;
using AETransactionID = int32_t;
using AESendMode = int32_t;

constexpr DescType typeNull = 'null';
constexpr DescType typeWildCard = '****';
constexpr DescType typeAppleEvent = 'aevt';
constexpr DescType typeKernelProcessID = 'kpid';
constexpr DescType typeMachPort = 'port';
constexpr DescType typeBoolean = 'bool';
constexpr DescType typeChar = 'TEXT';
constexpr DescType typeSInt32 = 'long';
constexpr DescType typeUInt32 = 'magn';

constexpr AEKeyword keyDirectObject = '----';
constexpr AEKeyword keyErrorNumber = 'errn';
constexpr AEKeyword keyReplyPortAttr = 'repp';

constexpr AEEventClass kCoreEventClass = 'aevt';
constexpr AEEventID kAEAnswer = 'ansr';

constexpr AEReturnID kAutoGenerateReturnID = -1;
constexpr AETransactionID kAnyTransactionID = 0;
constexpr AESendMode kAEWaitReply = 3;
constexpr int32_t kAEDefaultTimeout = -1;  // one minute
constexpr int32_t kNoTimeOut = -2;

constexpr OSErr connectionInvalid = -609;  // no process receives at that address
constexpr OSErr errAECoercionFail = -1700;
constexpr OSErr errAEDescNotFound = -1701;
constexpr OSErr errAECorruptData = -1702;
constexpr OSErr errAEWrongDataType = -1703;
constexpr OSErr errAETimeout = -1712;

struct AEDescData;
// A descriptor owns its data; a null handle holds nothing to dispose of.
struct AEDesc {
    DescType descriptorType = typeNull;
    AEDescData* dataHandle = nullptr;
};
using AEAddressDesc = AEDesc;
using AppleEvent = AEDesc;

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc);

// The target is copied into the event; the return ID -1 picks a fresh one.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);
// A keyword already present is replaced.
OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AEPutAttributePtr(AppleEvent* event, AEKeyword keyword, DescType typeCode, const void* dataPtr,
                        Size dataSize);
// Copies at most maximumSize bytes; actualSize is the value's whole size.
// The value must be of desiredType ('****' takes any; 4-byte signed,
// unsigned and boolean values stand for each other): errAECoercionFail
// otherwise.
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                    void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* typeCode,
                        void* dataPtr, Size maximumSize, Size* actualSize);

// The parameters of an event in the order they were put: how many, and the
// index-th (from 1) with its keyword.
OSErr AECountItems(const AppleEvent* event, int32_t* count);
OSErr AEGetNthPtr(const AppleEvent* event, int32_t index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

// What this process names as the place its replies come back to.
uint32_t AEGetRegisteredMachPort();

// Sends to the process the event's 'kpid' target names and, with
// kAEWaitReply, waits for its answer (ticks of 1/60 s; -1 one minute, -2
// for ever). connectionInvalid when no process receives there.
OSStatus AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, int32_t timeOutInTicks);

namespace fnd {

// The form in which an event crosses to another process (its target stays
// behind). Reading refuses bytes that are not exactly one event with
// errAECorruptData.
std::vector<uint8_t> appleEventBytes(const AppleEvent& event);
OSErr appleEventFromBytes(std::span<const uint8_t> bytes, AppleEvent* event);

// For tests: while one exists, events sent to this process are answered by
// the handler, which fills the reply (class 'aevt', ID 'ansr'), on a thread
// of its own. active() is false when the socket could not be set up.
class ScopedAppleEventHandler {
public:
    using Handler = std::function<void(const AppleEvent& event, AppleEvent& reply)>;
    explicit ScopedAppleEventHandler(Handler handler);
    ~ScopedAppleEventHandler();
    ScopedAppleEventHandler(const ScopedAppleEventHandler&) = delete;
    ScopedAppleEventHandler& operator=(const ScopedAppleEventHandler&) = delete;

    bool active() const { return listener_ >= 0; }

private:
    void serve();

    Handler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
};

}  // namespace fnd
