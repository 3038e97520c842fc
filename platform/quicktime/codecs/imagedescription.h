// Image descriptions. The 86-byte header is in host order; its extensions
// follow it inside the same handle, each stored as [big-endian size]
// [big-endian type][data], and idSize covers them all, so a plain byte copy
// of the handle carries the extensions with it.
//
// A description is usable when its handle holds at least the header and
// 86 <= idSize <= the handle's size; otherwise every call answers paramErr.
// The list of extensions ends where idSize ends, or earlier at the first
// entry whose size does not fit (a terminating zero word, or bytes from a
// damaged file): what lies after that is kept, untouched, behind the list.
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

#pragma pack(push, 2)
struct ImageDescription {
    int32_t idSize;
    CodecType cType;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revisionLevel;
    OSType vendor;
    CodecQ temporalQuality;
    CodecQ spatialQuality;
    int16_t width;
    int16_t height;
    Fixed hRes;
    Fixed vRes;
    int32_t dataSize;
    int16_t frameCount;
    Str31 name;
    int16_t depth;
    int16_t clutID;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86, "the header's stored size");

using ImageDescriptionPtr = ImageDescription*;
using ImageDescriptionHandle = ImageDescription**;

OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, OSType idType, int32_t* count);
// Appends a copy of the extension handle's bytes as an extension of idType.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType);
// A new handle (the caller's) with the data of extension `index` (from 1)
// of idType; paramErr and a null handle when there is none.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, OSType idType, int32_t index);
OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, OSType idType, int32_t index);

namespace quicktime {

// A new description (the caller's) of pictures of a type and size as a
// movie's samples carry them: 72 dpi, one frame a sample, no colour table.
// Null when memory is short.
ImageDescriptionHandle NewPictureDescription(OSType type, int16_t width, int16_t height, int16_t depth = 24);

}  // namespace quicktime
