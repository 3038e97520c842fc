// An image description handle of a type and size, for the tests that hand
// one to a codec; disposed of with the object.
#pragma once

#include <cstdint>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"

namespace testsupport {

class Description {
public:
    Description(OSType type, int16_t width, int16_t height, int16_t depth = 24)
        : handle_(NewHandleClear(sizeof(ImageDescription))) {
        ImageDescription& d = **get();
        d.idSize = sizeof(ImageDescription);
        d.cType = type;
        d.width = width;
        d.height = height;
        d.depth = depth;
    }
    ~Description() { DisposeHandle(handle_); }
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;
    ImageDescriptionHandle get() const { return reinterpret_cast<ImageDescriptionHandle>(handle_); }
    ImageDescription& operator*() const { return **get(); }

private:
    Handle handle_;
};

}  // namespace testsupport
