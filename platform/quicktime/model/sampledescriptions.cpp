/*
 * Converts sample descriptions between the big-endian form stored in a movie file and the form
 * handed out. In the handed-out form, the header fields listed in a per-media width table are in
 * host order and every byte after them stays as stored. DescriptionFromStored checks that a stored
 * description holds its media's whole header before converting, and refuses the file otherwise.
 * DescriptionToStored rewrites the size field from the buffer's length and converts back with the
 * same tables.
 */
#include "quicktime/model/sampledescriptions.h"

#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/model/movieatoms.h"
#include "quicktime/model/movies.h"
#include "quicktime/time/timecode.h"

namespace quicktime {

namespace {

// Widths of a header's fields from its start, in stored order; each is
// swapped in place from big-endian to host order.
constexpr uint8_t kCommonFields[] = {4, 4, 4, 2, 2};
// 0 marks the 32-byte Pascal name; the widths add up to 86 bytes.
constexpr uint8_t kImageFields[] = {4, 4, 4, 2, 2, 2, 2, 4, 4, 4, 2, 2, 4, 4, 4, 2, 0 /* name */, 2, 2};
// The widths add up to 36, the version 0 description that SoundDescription's static_assert fixes.
constexpr uint8_t kSoundFields[] = {4, 4, 4, 2, 2, 2, 2, 4, 2, 2, 2, 2, 4};
// The source reference after the definition stays as stored, like an extension.
constexpr uint8_t kTimeCodeFields[] = {4, 4, 4, 2, 2, 4, 4, 4, 4, 1, 1};

// Swapping a field's bytes is its own inverse: the same walk turns a header
// from stored order to host order and back.
template <size_t N>
void SwapToHost(uint8_t* bytes, const uint8_t (&widths)[N]) {
    // One-byte fields fall to the default case and are only stepped over; on a big-endian host
    // each load leaves the bytes unchanged.
    for (uint8_t width : widths) {
        switch (width) {
            case 0: width = 32; break;  // a Pascal string: bytes stay as they are
            case 2: {
                const uint16_t v = load_be16(bytes);
                std::memcpy(bytes, &v, 2);
                break;
            }
            case 4: {
                const uint32_t v = load_be32(bytes);
                std::memcpy(bytes, &v, 4);
                break;
            }
            default: break;
        }
        bytes += width;
    }
}

// Does not return: it hands RefuseMovieFile a message naming the media type, the size found and
// the size the header needs.
[[noreturn]] void RefuseShortDescription(OSType mediaType, size_t size, size_t needed) {
    RefuseMovieFile("a " + AtomName(mediaType) + " sample description of " + std::to_string(size) +
                        " bytes is shorter than its " + std::to_string(needed) + "-byte header",
                    invalidMovie);
}

}  // namespace

std::vector<uint8_t> DescriptionFromStored(OSType mediaType, const uint8_t* stored, size_t size) {
    std::vector<uint8_t> out(stored, stored + size);
    switch (mediaType) {
        case VideoMediaType:
            if (size < sizeof(ImageDescription)) RefuseShortDescription(mediaType, size, sizeof(ImageDescription));
            SwapToHost(out.data(), kImageFields);
            break;
        case SoundMediaType: {
            if (size < sizeof(SoundDescription)) RefuseShortDescription(mediaType, size, sizeof(SoundDescription));
            // The version is read from the stored bytes, big-endian, before the header is
            // converted.
            const uint16_t version = load_be16(stored + 16);
            // Versions 1 and 2 carry 16 and 36 more bytes of their own.
            const size_t needed = version == 1 ? 52 : version == 2 ? 72 : sizeof(SoundDescription);
            // Any version above 2 gets the 36-byte minimum in needed, but is refused here before
            // the size check.
            if (version > 2) RefuseMovieFile("a sound description of version " + std::to_string(version), invalidMovie);
            if (size < needed) RefuseShortDescription(mediaType, size, needed);
            SwapToHost(out.data(), kSoundFields);
            break;
        }
        case TimeCodeMediaType: {
            constexpr size_t kWithoutSource = offsetof(TimeCodeDescription, srcRef);
            if (size < kWithoutSource) RefuseShortDescription(mediaType, size, kWithoutSource);
            // A description that ends before the source reference is padded with zeros to the full
            // size, so the handed-out buffer always holds every field.
            if (size < sizeof(TimeCodeDescription)) out.resize(sizeof(TimeCodeDescription), 0);
            const uint32_t scale = load_be32(stored + 24);
            const uint32_t frameDuration = load_be32(stored + 28);
            // Time scale and frame duration are stored unsigned; each must be from 1 to INT32_MAX.
            if (scale == 0 || scale > INT32_MAX || frameDuration == 0 || frameDuration > INT32_MAX) {
                RefuseMovieFile("a timecode definition with time scale " + std::to_string(scale) +
                                    " and frame duration " + std::to_string(frameDuration),
                                invalidMovie);
            }
            SwapToHost(out.data(), kTimeCodeFields);
            if (size < sizeof(TimeCodeDescription)) {
                // The size field now holds the stored, shorter size; it is set to the padded
                // length so it matches the buffer.
                const int32_t full = sizeof(TimeCodeDescription);
                std::memcpy(out.data(), &full, 4);
            }
            break;
        }
        default:
            // Other media have only the 16 common bytes converted.
            SwapToHost(out.data(), kCommonFields);
            break;
    }
    return out;
}

std::vector<uint8_t> DescriptionToStored(OSType mediaType, const std::vector<uint8_t>& description) {
    std::vector<uint8_t> out = description;
    // The size is written in host order before the swap, so the stored size field matches the
    // bytes written, whatever the caller left there.
    if (out.size() < 16) out.resize(16, 0);
    const auto size = static_cast<int32_t>(out.size());
    std::memcpy(out.data(), &size, 4);
    switch (mediaType) {
        case VideoMediaType:
            // Type headers are converted only when the buffer holds them whole.
            if (out.size() >= sizeof(ImageDescription)) SwapToHost(out.data(), kImageFields);
            break;
        case SoundMediaType:
            if (out.size() >= sizeof(SoundDescription)) SwapToHost(out.data(), kSoundFields);
            break;
        case TimeCodeMediaType:
            if (out.size() >= offsetof(TimeCodeDescription, srcRef)) SwapToHost(out.data(), kTimeCodeFields);
            break;
        default:
            SwapToHost(out.data(), kCommonFields);
            break;
    }
    return out;
}

}  // namespace quicktime
