/*
 * Reads, adds and removes the typed extensions of an image description through the toolbox's
 * extension calls; every read goes to the last extension of its type. Readers go through
 * ReadRecord, which fetches a copy with GetImageDescriptionExtensionData, checks that it holds a
 * whole record, swaps it to host order and disposes of the copy. ReadWord and the field and range
 * readers build on ReadRecord and store a default whenever no whole record was found. GetImageInfo
 * layers two extensions: 'colr' of kind 'nclc' first, then 'gama' only when 'colr' gave no gamma.
 * The nclc name lookups map index numbers to display strings from small fixed tables.
 */
#include "componentsupport/media/imagedescriptionextensions.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "base/byteorder.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/toolbox/memory.h"

namespace {

// Between the stored (big-endian) order and the host's; the same swap both ways.
template <typename T>
T Swapped(T value) {
    using U = std::make_unsigned_t<T>;
    // Every caller in this file passes 2- or 4-byte fields, so anything that is not 16-bit takes
    // the 32-bit swap.
    if constexpr (sizeof(T) == 2) {
        return static_cast<T>(be16_to_host(static_cast<U>(value)));
    } else {
        return static_cast<T>(be32_to_host(static_cast<U>(value)));
    }
}

// Reads the last extension of the type into `record` when it holds at least
// the record's bytes, swapped to host order; answers the read's result.
template <typename Record>
OSErr ReadRecord(ImageDescriptionHandle description, OSType type, void (*swap)(Record*), Record* record,
                 bool* found) {
    *found = false;
    Handle data = nullptr;
    // The copy is disposed of here whatever its size. A short extension leaves `found` false and
    // `record` untouched even though the result may be noErr, so callers decide by `found`, not by
    // the result.
    const OSErr err = GetImageDescriptionExtensionData(description, type, &data);
    if (data) {
        if (static_cast<size_t>(GetHandleSize(data)) >= sizeof(Record)) {
            std::memcpy(record, *data, sizeof(Record));
            // The swap runs after the copy, so the handle's own bytes keep stored order.
            swap(record);
            *found = true;
        }
        DisposeHandle(data);
    }
    return err;
}

// A one-word extension ('Rnge', 'DpxE') into `value`, or the fallback.
template <typename Record>
OSErr ReadWord(ImageDescriptionHandle description, OSType type, void (*swap)(Record*), uint32_t Record::*field,
               uint32_t fallback, uint32_t* value) {
    // Value-initialised so the field is never indeterminate. When nothing was found, including
    // when the read failed, the fallback is stored, not this zero.
    Record record{};
    bool found = false;
    const OSErr err = ReadRecord(description, type, swap, &record, &found);
    if (value) *value = found ? record.*field : fallback;
    return err;
}

// The count of extensions of the type, or 0 whenever the toolbox call fails; `err` keeps that
// call's result so callers can tell an error from an empty count.
int32_t CountOf(ImageDescriptionHandle description, OSType type, OSErr* err) {
    int32_t count = 0;
    *err = CountImageDescriptionExtensionType(description, type, &count);
    return *err == noErr ? count : 0;
}

struct NclcName {
    int index;
    const char* name;
};

constexpr NclcName kMatrixNames[] = {
    {1, "kQTMatrix_ITU_R_709_2"},
    {2, "kQTMatrix_Unknown"},
    {6, "kQTMatrix_ITU_R_601_4"},
    {7, "kQTMatrix_SMPTE_240M_1995"},
};

constexpr NclcName kPrimariesNames[] = {
    {1, "kQTPrimaries_ITU_R709_2"},
    {2, "kQTPrimaries_Unknown"},
    {5, "kQTPrimaries_EBU_3213"},
    {6, "kQTPrimaries_SMPTE_C"},
};

constexpr NclcName kTransferFunctionNames[] = {
    {1, "kQTTransferFunction_ITU_R709_2"},
    {2, "kQTTransferFunction_Unknown"},
    {7, "kQTTransferFunction_SMPTE_240M_1995"},
};

template <size_t N>
const char* NameOf(const NclcName (&names)[N], int index, const char* unknown) {
    // The first entry with the index wins. An index in none of the entries answers `unknown`, so
    // the result is never null.
    const auto it =
        std::find_if(std::begin(names), std::end(names), [&](const NclcName& n) { return n.index == index; });
    return it == std::end(names) ? unknown : it->name;
}

}  // namespace

const ImageDescription* ImageDescriptionHeader(ImageDescriptionHandle description) {
    if (!description) return nullptr;
    // Asked first: it knows whether this is a live handle at all.
    const Size size = GetHandleSize(reinterpret_cast<Handle>(description));
    // A handle shorter than the header also answers null, so callers may read every header field
    // of a non-null result.
    if (MemError() != noErr || static_cast<size_t>(size) < sizeof(ImageDescription)) return nullptr;
    return *description;
}

OSErr AddImageDescExtension(ImageDescriptionHandle description, uint32_t type, uint32_t size, const void* data) {
    OSErr err = noErr;
    // A type that is already present refuses the add before anything is allocated. A failed count
    // gives 0 here, so it falls to the next check, which returns the count's error.
    if (CountOf(description, type, &err) > 0) return kExtensionExistsErr;
    if (err != noErr) return err;
    // The size is converted to the toolbox's Size below; anything above INT32_MAX is reported as
    // memFullErr instead.
    if (size > INT32_MAX) return memFullErr;
    const Handle extension = NewHandleClear(static_cast<Size>(size));
    // Either a null handle or a reported memory error is taken as failure.
    if (!extension || MemError() != noErr) {
        DisposeHandle(extension);
        return memFullErr;
    }
    // The handle is zero-filled, so null data adds `size` zero bytes. Putting the bytes in stored
    // order is the caller's job.
    if (data && size > 0) std::memcpy(*extension, data, size);
    err = AddImageDescriptionExtension(description, extension, type);
    // The local handle is disposed of after the add, whether the add succeeded or not.
    DisposeHandle(extension);
    return err;
}

OSErr RemoveImageDescExtension(ImageDescriptionHandle description, uint32_t type, int index) {
    if (!ImageDescriptionHeader(description)) return paramErr;
    OSErr countErr = noErr;
    const int32_t count = CountOf(description, type, &countErr);
    // No extension of the type, or a failed count, answers noErr with nothing removed.
    if (count == 0) return noErr;
    // With three extensions of a type, index 2 removes the second, index 5 the first and -1 the
    // third.
    if (index > 0) return RemoveImageDescriptionExtension(description, type, index > count ? 1 : index);
    if (index < 0) return RemoveImageDescriptionExtension(description, type, count);
    OSErr err = noErr;
    // Removal runs from the last position down, so no removal moves an entry still to be removed.
    // The answer is that of the final removal, at position 1.
    for (int32_t i = count; i >= 1; --i) err = RemoveImageDescriptionExtension(description, type, i);
    return err;
}

OSErr GetImageDescriptionExtensionData(ImageDescriptionHandle description, uint32_t type, Handle* data) {
    if (!data) return paramErr;
    *data = nullptr;
    OSErr err = noErr;
    const int32_t count = CountOf(description, type, &err);
    if (err != noErr) return err;
    if (count < 1) return kExtensionMissingErr;
    // Position `count` is the last of the type, so a description tagged twice reads its later tag.
    err = GetImageDescriptionExtension(description, data, type, count);
    // A call that reports success but leaves no handle still answers kExtensionMissingErr.
    return *data ? err : kExtensionMissingErr;
}

OSErr GetImageInfo(ImageDescriptionHandle description, Fixed* gamma, uint16_t* matrix) {
    // Defaults are stored before any read, so after the null check both outputs hold a usable
    // value on every return.
    if (!gamma || !matrix) return paramErr;
    *gamma = kDefaultGamma;
    *matrix = kDefaultNclcMatrix;
    bool gammaFound = false;

    // 'colr' is read whole: its kind decides whether the rest is 'nclc'.
    Handle colr = nullptr;
    OSErr err = GetImageDescriptionExtensionData(description, kColorInfoImageDescriptionExtension, &colr);
    // A 'colr' too short for the nclc record, or of another kind, leaves both defaults in place.
    if (err == noErr && colr &&
        static_cast<size_t>(GetHandleSize(colr)) >= sizeof(NCLCColorInfoImageDescriptionExtension)) {
        NCLCColorInfoImageDescriptionExtension nclc;
        std::memcpy(&nclc, *colr, sizeof nclc);
        EndianSwapNCLC(&nclc);
        if (nclc.colorParamType == kNCLCColorParamType) {
            *matrix = nclc.matrix;
            if (nclc.transferFunction == 1) {
                *gamma = kRec709TransferGamma;
                gammaFound = true;
            }
        }
    }
    // Disposed of here on every path, whether or not it was used.
    DisposeHandle(colr);

    if (!gammaFound) {
        GammaImageDescriptionExtension gama{};
        // When 'gama' is consulted, its read result becomes the answer. A description with an nclc
        // 'colr' whose transfer function is not 1, and no 'gama', therefore answers
        // kExtensionMissingErr with both outputs set.
        err = ReadRecord(description, kGammaImageDescriptionExtension, EndianSwapGAMA, &gama, &gammaFound);
        if (gammaFound) *gamma = gama.gamma;
    }
    return err;
}

OSErr GetFieldExtData(ImageDescriptionHandle description, uint8_t* fieldCount, uint8_t* fieldDetail) {
    FieldInfoImageDescriptionExtension fiel{};
    bool found = false;
    const OSErr err = ReadRecord(description, kFieldInfoImageDescriptionExtension, EndianSwapFIEL, &fiel, &found);
    // Without a whole 'fiel', the layout comes from the header height. 720 lines give one field
    // with ordering 0, 576 give two with ordering 9, and 486 give two with ordering 14. A missing
    // header counts as height 0, so it gives two fields with ordering 14.
    if (!found) {
        const ImageDescription* header = ImageDescriptionHeader(description);
        const int height = header ? header->height : 0;
        const bool progressive = height >= 701 && height <= 799;
        fiel.fieldCount = progressive ? 1 : 2;
        fiel.fieldOrderings = progressive ? 0 : (height >= 530 ? 9 : 14);
    }
    if (fieldCount) *fieldCount = fiel.fieldCount;
    if (fieldDetail) *fieldDetail = fiel.fieldOrderings;
    // The result is still that of the 'fiel' read, so a defaulted answer comes with
    // kExtensionMissingErr.
    return err;
}

OSErr GetRangeExtData(ImageDescriptionHandle description, uint32_t* range) {
    const ImageDescription* header = ImageDescriptionHeader(description);
    // Without a readable header the fallback is 0.
    const uint32_t fallback = header && header->cType == kR10kPixelFormat ? 1 : 0;
    return ReadWord(description, kRangeImageDescriptionExtension, EndianSwapRNGE,
                    &RangeImageDescriptionExtension::range, fallback, range);
}

OSErr GetDpxEExtData(ImageDescriptionHandle description, uint32_t* wordOrder) {
    return ReadWord(description, kDPXEndianImageDescriptionExtension, EndianSwapDpxE,
                    &DPXEndianImageDescriptionExtension::wordOrder, 1, wordOrder);
}

// Each field is swapped at its own width, one 4-byte kind and three 2-byte indices. Calling the
// routine twice restores the record.
void EndianSwapNCLC(NCLCColorInfoImageDescriptionExtension* record) {
    record->colorParamType = Swapped(record->colorParamType);
    record->primaries = Swapped(record->primaries);
    record->transferFunction = Swapped(record->transferFunction);
    record->matrix = Swapped(record->matrix);
}

// Bytes only: nothing to swap.
void EndianSwapFIEL(FieldInfoImageDescriptionExtension*) {}

void EndianSwapPASP(PixelAspectRatioImageDescriptionExtension* record) {
    record->hSpacing = Swapped(record->hSpacing);
    record->vSpacing = Swapped(record->vSpacing);
}

// The swap is symmetric, so the same call serves before adding and after reading.
void EndianSwapCLAP(CleanApertureImageDescriptionExtension* record) {
    record->cleanApertureWidthN = Swapped(record->cleanApertureWidthN);
    record->cleanApertureWidthD = Swapped(record->cleanApertureWidthD);
    record->cleanApertureHeightN = Swapped(record->cleanApertureHeightN);
    record->cleanApertureHeightD = Swapped(record->cleanApertureHeightD);
    record->horizOffN = Swapped(record->horizOffN);
    record->horizOffD = Swapped(record->horizOffD);
    record->vertOffN = Swapped(record->vertOffN);
    record->vertOffD = Swapped(record->vertOffD);
}

void EndianSwapGAMA(GammaImageDescriptionExtension* record) { record->gamma = Swapped(record->gamma); }

void EndianSwapRNGE(RangeImageDescriptionExtension* record) { record->range = Swapped(record->range); }

void EndianSwapDpxE(DPXEndianImageDescriptionExtension* record) { record->wordOrder = Swapped(record->wordOrder); }

// An index missing from the table answers the fixed fallback text; 3 gives "Unknown matrix".
const char* GetNclcMatrixString(int index) { return NameOf(kMatrixNames, index, "Unknown matrix"); }

const char* GetNclcPrimariesString(int index) { return NameOf(kPrimariesNames, index, "Unknown primary"); }

const char* GetNclcTransferFunctionString(int index) {
    return NameOf(kTransferFunctionNames, index, "Unknown transfer function");
}
