#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "base/byteorder.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/componentroutes.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/play/videooutput.h"

namespace {

struct BaseVideoOutput {
    ComponentInstance target = nullptr;
    Str255 clientName = {};
    bool begun = false;
    int32_t displayMode = 0;  // 0 until told; the target's then
    CGrafPtr echoPort = nullptr;
    GWorldPtr world = nullptr;  // the last one handed out, kept until End
    // The size and pixel type of the mode the last world was made for, read
    // from the target's mode list: the list is asked for again only when the
    // mode changes or the output begins anew, not at every movie routed to it.
    int32_t shapeMode = 0;  // 0: none read
    Rect shapeBounds = {};
    OSType shapePixelType = 0;
};

// The live base outputs, so the movie layer can find the echo port of the
// output a movie is routed to (the base's target). Read on the caller's
// thread while another output may open or close.
std::mutex& LiveLock() {
    static std::mutex lock;
    return lock;
}

std::set<BaseVideoOutput*>& LiveOutputs() {
    static std::set<BaseVideoOutput*> outputs;
    return outputs;
}

void CopyPascal(Str255 to, ConstStringPtr from) {
    const size_t length = from ? from[0] : 0;
    to[0] = static_cast<uint8_t>(length);
    if (length) std::memcpy(to + 1, from + 1, length);
}

void DropWorld(BaseVideoOutput* vo) {
    DisposeGWorld(vo->world);
    vo->world = nullptr;
}

ComponentResult VideoOutputOpen(BaseVideoOutput*, ComponentInstance self) {
    auto* vo = new (std::nothrow) BaseVideoOutput;
    if (!vo) return memFullErr;
    vo->target = self;
    SetComponentInstanceStorage(self, vo);
    std::lock_guard guard(LiveLock());
    LiveOutputs().insert(vo);
    return noErr;
}

ComponentResult VideoOutputClose(BaseVideoOutput* vo, ComponentInstance) {
    if (!vo) return noErr;
    {
        std::lock_guard guard(LiveLock());
        LiveOutputs().erase(vo);
    }
    DropWorld(vo);
    delete vo;
    return noErr;
}

ComponentResult VideoOutputCanDo(BaseVideoOutput*, int16_t selector);

ComponentResult VideoOutputTarget(BaseVideoOutput* vo, ComponentInstance target) {
    std::lock_guard guard(LiveLock());
    vo->target = target;
    return noErr;
}

ComponentResult GetCurrentClientName(BaseVideoOutput* vo, StringPtr str) {
    if (!str) return paramErr;
    CopyPascal(str, vo->begun ? vo->clientName : nullptr);
    return noErr;
}

ComponentResult SetClientName(BaseVideoOutput* vo, ConstStringPtr str) {
    CopyPascal(vo->clientName, str);
    return noErr;
}

ComponentResult GetClientName(BaseVideoOutput* vo, StringPtr str) {
    if (!str) return paramErr;
    CopyPascal(str, vo->clientName);
    return noErr;
}

ComponentResult Begin(BaseVideoOutput* vo) {
    if (vo->begun) return videoOutputInUseErr;
    vo->begun = true;
    vo->shapeMode = 0;
    return noErr;
}

ComponentResult End(BaseVideoOutput* vo) {
    if (!vo->begun) return paramErr;
    vo->begun = false;
    vo->shapeMode = 0;
    DropWorld(vo);
    return noErr;
}

ComponentResult SetDisplayMode(BaseVideoOutput* vo, int32_t displayModeID) {
    vo->displayMode = displayModeID;
    return noErr;
}

// The state lives in the card's own output; there is nothing to keep here.
ComponentResult SaveState(BaseVideoOutput*, QTAtomContainer* state) {
    if (state) *state = nullptr;
    return noErr;
}

ComponentResult RestoreState(BaseVideoOutput*, QTAtomContainer) { return noErr; }

// Width, height and pixel type of the mode in the target's list (its first
// mode when the number is not there).
OSErr ReadMode(QTAtomContainer list, int32_t mode, Rect* bounds, OSType* pixelType) {
    QTAtom atom = QTFindChildByID(list, kParentAtomIsContainer, 'qdmi', mode, nullptr);
    if (!atom) atom = QTFindChildByIndex(list, kParentAtomIsContainer, 'qdmi', 1, nullptr);
    if (!atom) return paramErr;
    uint8_t dimensions[8];
    uint8_t pixl[4];
    int32_t size = 0;
    OSErr err = QTCopyAtomDataToPtr(list, QTFindChildByID(list, atom, 'dimn', 1, nullptr), false,
                                    sizeof dimensions, dimensions, &size);
    if (err == noErr) {
        err = QTCopyAtomDataToPtr(list, QTFindChildByID(list, atom, 'pixl', 1, nullptr), false, sizeof pixl, pixl,
                                  &size);
    }
    if (err != noErr) return err;
    const int32_t width = static_cast<int32_t>(load_be32(dimensions));
    const int32_t height = static_cast<int32_t>(load_be32(dimensions + 4));
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return paramErr;
    *bounds = Rect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    *pixelType = load_be32(pixl);
    return noErr;
}

ComponentResult GetGWorld(BaseVideoOutput* vo, GWorldPtr* gw) {
    if (!gw) return paramErr;
    *gw = nullptr;
    int32_t mode = vo->displayMode;
    if (!mode) QTVideoOutputGetDisplayMode(vo->target, &mode);

    ComponentResult result = noErr;
    if (mode == 0 || mode != vo->shapeMode) {
        vo->shapeMode = 0;
        QTAtomContainer list = nullptr;
        result = QTVideoOutputGetDisplayModeList(vo->target, &list);
        if (result == noErr && !list) result = paramErr;
        if (result == noErr) result = ReadMode(list, mode, &vo->shapeBounds, &vo->shapePixelType);
        QTDisposeAtomContainer(list);
        if (result != noErr) return result;
        if (vo->begun) vo->shapeMode = mode;
    }
    const Rect bounds = vo->shapeBounds;
    const OSType pixelType = vo->shapePixelType;

    Ptr baseAddr = nullptr;
    int32_t rowBytes = 0;
    CTabHandle colorTable = nullptr;
    result = QTVideoOutputGetGWorldParameters(vo->target, &baseAddr, &rowBytes, &colorTable);
    if (result != noErr) return result;
    // A world handed out stays valid while what it describes is unchanged:
    // a movie routed to the output keeps drawing into the one it was given.
    if (vo->world) {
        const PixMap& pm = **GetGWorldPixMap(vo->world);
        if (pm.baseAddr == baseAddr && pm.rowBytes == rowBytes && pm.bounds == bounds && pm.pixelFormat == pixelType) {
            *gw = vo->world;
            return noErr;
        }
    }
    DropWorld(vo);
    result = QTNewGWorldFromPtr(&vo->world, pixelType, &bounds, baseAddr, rowBytes);
    if (result == noErr) *gw = vo->world;
    return result;
}

ComponentResult GetIndImageDecompressor(BaseVideoOutput*, int32_t, Component*) { return paramErr; }

ComponentResult BaseSetEchoPort(BaseVideoOutput* vo, CGrafPtr echoPort) {
    std::lock_guard guard(LiveLock());
    vo->echoPort = echoPort;
    return noErr;
}

constexpr ComponentRoute kVideoOutputRoutes[] = {
    {kComponentOpenSelect, ComponentFunction<VideoOutputOpen>},
    {kComponentCloseSelect, ComponentFunction<VideoOutputClose>},
    {kComponentCanDoSelect, ComponentFunction<VideoOutputCanDo>},
    {kComponentTargetSelect, ComponentFunction<VideoOutputTarget>},
    {kQTVideoOutputGetCurrentClientNameSelect, ComponentFunction<GetCurrentClientName>},
    {kQTVideoOutputSetClientNameSelect, ComponentFunction<SetClientName>},
    {kQTVideoOutputGetClientNameSelect, ComponentFunction<GetClientName>},
    {kQTVideoOutputBeginSelect, ComponentFunction<Begin>},
    {kQTVideoOutputEndSelect, ComponentFunction<End>},
    {kQTVideoOutputSetDisplayModeSelect, ComponentFunction<SetDisplayMode>},
    {kQTVideoOutputSaveStateSelect, ComponentFunction<SaveState>},
    {kQTVideoOutputRestoreStateSelect, ComponentFunction<RestoreState>},
    {kQTVideoOutputGetGWorldSelect, ComponentFunction<GetGWorld>},
    {kQTVideoOutputGetIndImageDecompressorSelect, ComponentFunction<GetIndImageDecompressor>},
    {kQTVideoOutputBaseSetEchoPortSelect, ComponentFunction<BaseSetEchoPort>},
};

ComponentResult VideoOutputCanDo(BaseVideoOutput*, int16_t selector) {
    return FindComponentRoute(kVideoOutputRoutes, selector) ? 1 : 0;
}

ComponentResult BaseVideoOutputEntry(ComponentParameters* params, void* storage) {
    return DispatchComponentRoute(kVideoOutputRoutes, params, storage);
}

}  // namespace

namespace quicktime {

CGrafPtr VideoOutputEchoPort(ComponentInstance output) {
    if (!output) return nullptr;
    std::lock_guard guard(LiveLock());
    for (const BaseVideoOutput* vo : LiveOutputs()) {
        if (vo->target == output) return vo->echoPort;
    }
    return nullptr;
}

Component RegisterBaseVideoOutput() {
    ComponentDescription description;
    description.componentType = QTVideoOutputComponentType;
    description.componentSubType = QTVideoOutputComponentBaseSubType;
    description.componentManufacturer = kAppleManufacturer;
    return RegisterComponent(description, BaseVideoOutputEntry, "Base Video Output");
}

}  // namespace quicktime
