// Owners for the platform handles the digitizer keeps, so that whatever way a
// construction or a set-up is left, nothing it opened stays open.
#pragma once

#include <cstdlib>
#include <memory>

#include "quicktime/components/components.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"

namespace QYX::VDO::Brisa {

struct CloseComponentDeleter {
    void operator()(ComponentInstanceRecord* instance) const { CloseComponent(instance); }
};
using OwnedComponentInstance = std::unique_ptr<ComponentInstanceRecord, CloseComponentDeleter>;

struct DisposeDescriptionDeleter {
    void operator()(ImageDescription** description) const { DisposeHandle(reinterpret_cast<Handle>(description)); }
};
using OwnedImageDescription = std::unique_ptr<ImageDescription*, DisposeDescriptionDeleter>;

struct DisposeGWorldDeleter {
    void operator()(CGrafPort* world) const { DisposeGWorld(world); }
};
using OwnedGWorld = std::unique_ptr<CGrafPort, DisposeGWorldDeleter>;

struct DisposePtrDeleter {
    void operator()(char* p) const { DisposePtr(p); }
};
using OwnedPtr = std::unique_ptr<char, DisposePtrDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using OwnedBuffer = std::unique_ptr<char, FreeDeleter>;

}  // namespace QYX::VDO::Brisa
