/*
 * Opens, shares and closes connections to a board's kernel driver, and supplies the raw call forms
 * that every driver operation relies on. Open takes the process-wide lock and first tries to reuse
 * a connection already recorded in the static table for the same type and number. Otherwise it
 * finds the board's service by class name and index, opens it and checks the driver's interface
 * version, then records the connection with a count of one. Close counts that entry down and
 * releases the three handles only for its last user. Every driver call goes through the four call
 * forms, and each form throws when the object holds no data port.
 */
#include "classes/mavkmacdriverinterface.h"

#include <time.h>

#include <mutex>
#include <vector>

#include "iokit/iokit.h"

// Guards sOpenBoards. Open and Close each take it, and ShareOpenBoard and OpenBoardByName run
// under Open's hold.
PMutex CMAVKMacDriverInterface::sMutex;
// Each entry holds the shared handles and the number of objects using them; the entry is erased
// when that count reaches 0.
std::map<std::pair<int, uint16_t>, BoardReferenceData> CMAVKMacDriverInterface::sOpenBoards;

namespace {

struct ServiceClass {
    MAVKBoardType boardType;
    const char* name;
};

// Open can create a connection only for a type listed here; the tarn type uses a name of a
// different pattern.
constexpr ServiceClass kServiceClasses[] = {
    {BOARDTYPE_PAVON, "com_zeb_iokit_MAVKDriver_PAVON"},
    {BOARDTYPE_TSD, "com_zeb_iokit_MAVKDriver_TSD"},
    {BOARDTYPE_THD, "com_zeb_iokit_MAVKDriver_THD"},
    {BOARDTYPE_ZEBTARN, "com_zeb_iokit_tarn"},
};

// A board opened without a type (SetBoard) is whichever type holds that
// number, tried in the order the constructor tries types.
constexpr int kShareSearchOrder[] = {BOARDTYPE_TSD, BOARDTYPE_THD, BOARDTYPE_PAVON,
                                     BOARDTYPE_ZEBTARN};

// The boards whose channels each have a frame base of their own.
constexpr uint32_t kDualBaseBoards[] = {BOARD_ID_PAVON,        BOARD_ID_VORN_HD_JX,
                                        BOARD_ID_VORN_SD_JX,   BOARD_ID_VORN_SD22_JX,
                                        BOARD_ID_VORN_HD22_JX, BOARD_ID_PAVON2_JX};

// Answers nullptr for an unlisted type, which makes Open answer false unless a shared connection
// was found.
const char* ServiceClassOf(int boardType) {
    for (const auto& c : kServiceClasses) {
        if (static_cast<int>(c.boardType) == boardType) return c.name;
    }
    return nullptr;
}

constexpr uint32_t kStandardRegister = 0;
// The mask covers bits 7 to 9, so the video standard read on open is a value from 0 to 7.
constexpr uint32_t kStandardMask = 0x380;
constexpr uint32_t kStandardShift = 7;
constexpr uint32_t kBoardIDRegister = 50;

}  // namespace

// Widening int32_t to long keeps negative codes negative, and callers catch long.
void MAVKThrowDriverError(int32_t code) { throw static_cast<long>(code); }

// Reset zeroes the handles, so Close in a never-opened object returns early.
CMAVKMacDriverInterface::CMAVKMacDriverInterface() { Reset(); }

// Destruction takes the lock and gives back this object's share of the connection.
CMAVKMacDriverInterface::~CMAVKMacDriverInterface() { Close(); }

// Leaves _boardType and _boardID as they were. Close uses it when other objects still share the
// connection, so this object forgets the handles without releasing them.
void CMAVKMacDriverInterface::Reset() {
    _boardNumber = 0;
    mMasterPort = 0;
    mDevice = 0;
    mDataPort = 0;
    _boardOpened = false;
}

bool CMAVKMacDriverInterface::ShareOpenBoard(int boardType, uint16_t boardNumber) {
    auto found = sOpenBoards.end();
    // Type 0 accepts any type: the first type in kShareSearchOrder that has an entry for this
    // number wins.
    if (boardType != 0) {
        found = sOpenBoards.find({boardType, boardNumber});
    } else {
        for (const int type : kShareSearchOrder) {
            found = sOpenBoards.find({type, boardNumber});
            if (found != sOpenBoards.end()) break;
        }
    }
    if (found == sOpenBoards.end()) return false;
    BoardReferenceData& shared = found->second;
    // The object adopts the entry's handles and type without opening anything; Open sets
    // _boardNumber afterwards.
    ++shared.refCount;
    mMasterPort = shared.masterPort;
    mDevice = shared.device;
    mDataPort = shared.dataPort;
    _boardType = shared.boardType;
    _boardOpened = true;
    return true;
}

bool CMAVKMacDriverInterface::Open(uint16_t boardNumber, bool, MAVKBoardType boardType) {
    std::lock_guard lock(sMutex);
    // When no type is given, GetCompileFlag supplies one, and that value may itself be 0.
    const int requestedType = boardType != 0 ? boardType : GetCompileFlag();
    if (mDataPort != 0) {
        // Already connected to the same number under a compatible type: answers true without
        // reopening. Any other request closes the old connection first, which works because the
        // lock is recursive.
        if (_boardNumber == boardNumber && (requestedType == 0 || requestedType == _boardType)) {
            return true;
        }
        Close();
    }
    if (!ShareOpenBoard(requestedType, boardNumber)) {
        _boardType = requestedType;
        const char* serviceClass = ServiceClassOf(_boardType);
        if (serviceClass == nullptr) return false;
        // May throw; the lock_guard still releases the lock. Finding no service at that index
        // returns without a connection.
        OpenBoardByName(serviceClass, boardNumber);
        if (_boardOpened) {
            // A new connection enters the table with a count of 1 under the type it was opened
            // with.
            sOpenBoards[{_boardType, boardNumber}] = {1, mMasterPort, mDevice, mDataPort, _boardType};
        }
    }
    // Runs for shared and newly opened connections alike, so every object re-reads its board ID
    // and standard.
    if (_boardOpened) {
        // A read the driver refuses leaves the board unknown and the standard not 2K.
        uint32_t boardID = BOARD_ID_NOT_FOUND;
        uint32_t standard = 0;
        ReadRegister(kBoardIDRegister, &boardID);
        // The mask is sent to the driver; the shift argument is ignored by ReadRegister.
        ReadRegister(kStandardRegister, &standard, kStandardMask, kStandardShift);
        _boardID = boardID;
        InitMemberVariablesOnOpen(standard == MAVK_STANDARD_2K);
        _boardNumber = boardNumber;
    }
    return _boardOpened;
}

void CMAVKMacDriverInterface::OpenBoardByName(const char* serviceClass, uint32_t index) {
    // Every way out that does not leave a connection releases what this step
    // took, so a failed open holds nothing.
    const auto fail = [this](int32_t code) {
        // MAVKThrowDriverError never returns, so each fail() call ends the function after
        // releasing what was taken so far.
        ReleaseHandles();
        MAVKThrowDriverError(code);
    };
    int32_t result = iokit::MasterPort(&mMasterPort);
    if (result != iokit::kIOReturnSuccess) fail(result);
    const iokit::Handle matching = iokit::ServiceMatching(serviceClass);
    if (matching == 0) fail(kMAVKErrorNoMatchingDictionary);
    iokit::Handle iterator = 0;
    result = iokit::GetMatchingServices(mMasterPort, matching, &iterator);
    if (result != iokit::kIOReturnSuccess) fail(result);
    // Index 0 takes the first service. Each skipped service is released; for example, index 2
    // releases services 0 and 1 and keeps the third.
    for (uint32_t skipped = 0;; ++skipped) {
        const iokit::Handle service = iokit::IteratorNext(iterator);
        // IteratorNext answers 0 once the services run out, which leaves mDevice 0.
        if (service == 0 || skipped == index) {
            mDevice = service;
            break;
        }
        iokit::ObjectRelease(service);
    }
    iokit::ObjectRelease(iterator);
    // Too few boards is not an error: there is no throw, _boardOpened stays false and Open answers
    // false.
    if (mDevice == 0) {
        ReleaseHandles();
        return;
    }
    result = iokit::ServiceOpen(mDevice, iokit::TaskSelf(), 0, &mDataPort);
    if (result != iokit::kIOReturnSuccess) {
        // Cleared before failing so that ReleaseHandles does not close a port that was never
        // opened.
        mDataPort = 0;
        fail(result);
    }
    uint32_t interfaceVersion = 0;
    try {
        // Runs through the connection just opened and throws long on a driver failure; the catch
        // releases the handles and rethrows the same code.
        interfaceVersion = GetDriverVersion(static_cast<NumVersion*>(nullptr));
    } catch (long) {
        ReleaseHandles();
        throw;
    }
    if (interfaceVersion != kMAVKDriverInterfaceVersion) fail(kMAVKErrorWrongDriverVersion);
    // Only reached with all three handles held and the interface version matching.
    _boardOpened = true;
}

void CMAVKMacDriverInterface::ReleaseHandles() {
    // Releases the data port, then the device, then the master port. All three are zeroed
    // afterwards, so a second call does nothing.
    if (mDataPort != 0) iokit::ServiceClose(mDataPort);
    if (mDevice != 0) iokit::ObjectRelease(mDevice);
    if (mMasterPort != 0) iokit::PortDeallocate(iokit::TaskSelf(), mMasterPort);
    mDataPort = 0;
    mDevice = 0;
    mMasterPort = 0;
}

bool CMAVKMacDriverInterface::Close() {
    std::lock_guard lock(sMutex);
    _boardOpened = false;
    // An object that holds no connection must not count down another's.
    if (mDataPort == 0) return true;
    // Looked up under this object's own type and number, which sharing objects copied from the
    // entry.
    const auto found = sOpenBoards.find({_boardType, _boardNumber});
    if (found != sOpenBoards.end()) {
        // Other objects still use the connection, so this one only drops its copies of the
        // handles.
        if (--found->second.refCount > 0) {
            Reset();
            return true;
        }
        // The last user erases the entry and then releases the handles. Without an entry, the
        // handles are released all the same.
        sOpenBoards.erase(found);
    }
    ReleaseHandles();
    _boardNumber = 0;
    _boardOpened = false;
    return true;
}

// Sharing happens through sOpenBoards in every case; a share mode request always answers false.
bool CMAVKMacDriverInterface::SetShareMode(bool) { return false; }

void CMAVKMacDriverInterface::RequireConnection() const {
    if (mDataPort == 0) MAVKThrowDriverError(kMAVKErrorNotOpen);
}

int32_t CMAVKMacDriverInterface::ScalarIScalarO(uint32_t selector,
                                                std::initializer_list<uint64_t> in,
                                                uint64_t* out, uint32_t outCount) {
    RequireConnection();
    // outCount is a local copy, so any count the driver writes back is not seen by the caller.
    return iokit::ConnectCallMethod(mDataPort, selector, in.begin(),
                                    static_cast<uint32_t>(in.size()), nullptr, 0, out, &outCount,
                                    nullptr, nullptr);
}

int32_t CMAVKMacDriverInterface::ScalarIStructureI(uint32_t selector,
                                                   std::initializer_list<uint64_t> in,
                                                   const void* structIn, size_t structInSize) {
    RequireConnection();
    return iokit::ConnectCallMethod(mDataPort, selector, in.begin(),
                                    static_cast<uint32_t>(in.size()), structIn, structInSize,
                                    nullptr, nullptr, nullptr, nullptr);
}

int32_t CMAVKMacDriverInterface::ScalarIStructureO(uint32_t selector,
                                                   std::initializer_list<uint64_t> in,
                                                   void* structOut, size_t structOutSize) {
    RequireConnection();
    // structOutSize is passed by address, but the size the driver returns stays local.
    return iokit::ConnectCallMethod(mDataPort, selector, in.begin(),
                                    static_cast<uint32_t>(in.size()), nullptr, 0, nullptr,
                                    nullptr, structOut, &structOutSize);
}

int32_t CMAVKMacDriverInterface::StructureIStructureO(uint32_t selector, const void* structIn,
                                                      size_t structInSize, void* structOut,
                                                      size_t structOutSize) {
    RequireConnection();
    return iokit::ConnectCallMethod(mDataPort, selector, nullptr, 0, structIn, structInSize,
                                    nullptr, nullptr, structOut, &structOutSize);
}

bool CMAVKMacDriverInterface::ReadRegister(uint32_t registerNumber, uint32_t* value,
                                           uint32_t mask, uint32_t) {
    // The driver shifts by the mask's lowest set bit; the shift is not sent.
    uint64_t out = 0;
    // Selector 2 with register and mask; on failure, *value is left unchanged.
    if (ScalarIScalarO(2, {registerNumber, mask}, &out, 1) != iokit::kIOReturnSuccess) return false;
    *value = static_cast<uint32_t>(out);
    return true;
}

bool CMAVKMacDriverInterface::WriteRegister(uint32_t registerNumber, uint32_t value,
                                            uint32_t mask, uint32_t) {
    // Selector 3; the value is sent after the mask.
    return ScalarIScalarO(3, {registerNumber, mask, value}) == iokit::kIOReturnSuccess;
}

size_t CMAVKMacDriverInterface::MapMemory(MemoryType type, void** address) {
    RequireConnection();
    size_t size = 0;
    // kIOMapAnywhere lets the system choose the address of the window.
    const int32_t result = iokit::ConnectMapMemory(mDataPort, type, iokit::TaskSelf(), address,
                                                   &size, iokit::kIOMapAnywhere);
    return result == iokit::kIOReturnSuccess ? size : 0;
}

bool CMAVKMacDriverInterface::MapRegisters() {
    void* window = nullptr;
    const bool mapped = MapMemory(kRegisterMemory, &window) != 0;
    _pRegisterBaseAddress = mapped ? static_cast<uint32_t*>(window) : nullptr;
    return mapped;
}

bool CMAVKMacDriverInterface::MapVorn2Flash() {
    void* window = nullptr;
    const bool mapped = MapMemory(kVorn2FlashMemory, &window) != 0;
    _pVorn2FlashBaseAddress = mapped ? static_cast<uint32_t*>(window) : nullptr;
    return mapped;
}

bool CMAVKMacDriverInterface::MapFrameBuffers() {
    void* window = nullptr;
    if (MapMemory(kFrameBufferMemory, &window) == 0) {
        _pFrameBaseAddress = _pCh1FrameBaseAddress = _pCh2FrameBaseAddress = nullptr;
        return false;
    }
    _pFrameBaseAddress = static_cast<uint32_t*>(window);
    // Read again here; if the driver refuses it, the ID stays not found and the channel bases are
    // left as they were.
    uint32_t boardID = BOARD_ID_NOT_FOUND;
    ReadRegister(kBoardIDRegister, &boardID);
    for (const uint32_t dualBase : kDualBaseBoards) {
        if (boardID == dualBase) {
            _pCh1FrameBaseAddress = _pFrameBaseAddress;
            // The offset is added in bytes through the uint8_t cast; boards not in kDualBaseBoards
            // keep their previous channel pointers.
            _pCh2FrameBaseAddress =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(window) + _ulChannelTwoOffset);
        }
    }
    return true;
}

// The mappings stay for the life of the card; unmapping only forgets them.
bool CMAVKMacDriverInterface::UnmapFrameBuffers() {
    _pFrameBaseAddress = _pCh1FrameBaseAddress = _pCh2FrameBaseAddress = nullptr;
    return true;
}

bool CMAVKMacDriverInterface::UnmapRegisters() {
    _pRegisterBaseAddress = nullptr;
    return true;
}

bool CMAVKMacDriverInterface::UnmapVorn2Flash() {
    _pVorn2FlashBaseAddress = nullptr;
    return true;
}

// Operations the platform's driver has no call for.
bool CMAVKMacDriverInterface::DmaUnlock() { return false; }
bool CMAVKMacDriverInterface::CompleteMemoryForDMA(uint32_t*) { return false; }
bool CMAVKMacDriverInterface::PrepareMemoryForDMA(uint32_t*, uint32_t) { return false; }
// Interrupt setup and subscription answer true without calling the driver, unlike the calls above,
// which answer false.
bool CMAVKMacDriverInterface::ConfigureInterrupt(bool, INTERRUPT_ENUMS) { return true; }
bool CMAVKMacDriverInterface::ConfigureSubscription(bool, INTERRUPT_ENUMS, uint32_t*&) {
    return true;
}
bool CMAVKMacDriverInterface::ControlDriverDebugMessages(MAVK_DriverDebugMessageSet, bool) {
    return false;
}
// This overload always answers false; the NumVersion overload is the one that calls the driver.
bool CMAVKMacDriverInterface::GetDriverVersion(uint32_t*) { return false; }

int CMAVKMacDriverInterface::SleepMs(int milliseconds) {
    // Splits the milliseconds into whole seconds and nanoseconds: 1500 ms becomes 1 s and
    // 500000000 ns. The result is nanosleep's, 0 or -1.
    const timespec duration{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
    return nanosleep(&duration, nullptr);
}
