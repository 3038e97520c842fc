/*
 * Builds and owns a cleared image description that names an intermediate pixel format, size and
 * depth, and can add a colour extension carrying a source description's YCbCr matrix. The handle
 * is made in the constructor and disposed in the destructor. TakeColoursOf is called on a
 * description that was successfully made.
 */
#include "quicktime/codecs/pixelsdescription.h"

#include "base/byteorder.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/pictures/picturecodecs.h"  // up the layers: the colour matrix the pictures read (YCbCrMatrixOf)

namespace quicktime {

PixelsDescription::PixelsDescription(OSType format, int width, int height, int16_t depth)
    : desc_(reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)))) {
    // Without memory desc_ stays null, no fields are set, and get() reports the null.
    if (!desc_) return;
    (*desc_)->idSize = sizeof(ImageDescription);
    (*desc_)->cType = format;
    (*desc_)->width = static_cast<int16_t>(width);
    (*desc_)->height = static_cast<int16_t>(height);
    (*desc_)->depth = depth;
}

PixelsDescription::~PixelsDescription() { DisposeHandle(reinterpret_cast<Handle>(desc_)); }

OSErr PixelsDescription::TakeColoursOf(ImageDescriptionHandle source) {
    const int16_t matrix = YCbCrMatrixOf(source);
    // The extension body is 10 bytes: the four-byte tag at offset 0, then three big-endian 16-bit
    // fields at offsets 4, 6 and 8.
    const OwnedHandle<> colr(NewHandle(10));
    if (!colr.get()) return MemError();
    auto* at = reinterpret_cast<uint8_t*>(*colr.get());
    store_be32(at, 'nclc');
    store_be16(at + 4, static_cast<uint16_t>(matrix));  // primaries named as the matrix
    store_be16(at + 6, 1);                              // Rec. 709 transfer function
    store_be16(at + 8, static_cast<uint16_t>(matrix));
    // The error of adding the extension is returned as it is.
    return AddImageDescriptionExtension(desc_, colr.get(), 'colr');
}

}  // namespace quicktime
