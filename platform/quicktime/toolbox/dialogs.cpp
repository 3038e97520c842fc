/*
 * Turns an item list into 'DITL' bytes and back into controls owned by a dialog.
 * BuildDialogItemList writes an int16_t count followed by the raw records. AppendDITL checks that
 * count against the handle's size before making one ControlRecord per record. A ControlRef points
 * at a record the dialog owns through a unique_ptr, so it stays put as items are appended and
 * lasts until DisposeDialog. Values are held within range both on append and on SetControlValue.
 */
#include "quicktime/toolbox/dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "quicktime/toolbox/memory.h"

struct ControlRecord {
    DialogItemTemplate item;
};

struct DialogRecord {
    std::vector<std::unique_ptr<ControlRecord>> items;
};

std::vector<uint8_t> BuildDialogItemList(std::span<const DialogItemTemplate> items) {
    // Items beyond INT16_MAX are dropped, so the stored count always fits the field.
    const auto count = static_cast<int16_t>(std::min<size_t>(items.size(), INT16_MAX));
    std::vector<uint8_t> bytes(sizeof count + static_cast<size_t>(count) * sizeof(DialogItemTemplate));
    std::memcpy(bytes.data(), &count, sizeof count);
    if (count) std::memcpy(bytes.data() + sizeof count, items.data(), static_cast<size_t>(count) * sizeof items[0]);
    return bytes;
}

DialogRef NewItemDialog() { return new DialogRecord; }

void DisposeDialog(DialogRef theDialog) { delete theDialog; }

void AppendDITL(DialogRef theDialog, Handle theHandle, DITLMethod) {
    if (!theDialog || !theHandle) return;
    const Size size = GetHandleSize(theHandle);
    int16_t count = 0;
    // A failed size lookup, or a handle shorter than the count field, appends nothing.
    if (MemError() != noErr || size < static_cast<Size>(sizeof count)) return;
    std::memcpy(&count, *theHandle, sizeof count);
    // A negative count or a body shorter than count records rejects the whole list, so nothing is
    // appended in part.
    if (count < 0 || static_cast<size_t>(size) < sizeof count + static_cast<size_t>(count) * sizeof(DialogItemTemplate)) {
        return;
    }
    for (int16_t i = 0; i < count; ++i) {
        auto control = std::make_unique<ControlRecord>();
        std::memcpy(&control->item, *theHandle + sizeof count + static_cast<size_t>(i) * sizeof(DialogItemTemplate),
                    sizeof(DialogItemTemplate));
        // A stored value outside the range reads as the nearest end of it.
        control->item.maximum = std::max(control->item.minimum, control->item.maximum);
        control->item.value = std::clamp(control->item.value, control->item.minimum, control->item.maximum);
        theDialog->items.push_back(std::move(control));
    }
}

int16_t CountDITL(DialogRef theDialog) {
    // A count above INT16_MAX is capped so it fits the return type.
    return theDialog ? static_cast<int16_t>(std::min<size_t>(theDialog->items.size(), INT16_MAX)) : 0;
}

OSErr GetDialogItemAsControl(DialogRef inDialog, int16_t inItemNo, ControlRef* outControl) {
    if (!outControl) return paramErr;
    *outControl = nullptr;
    // Items count from 1, so item 1 is index 0.
    if (!inDialog || inItemNo < 1 || static_cast<size_t>(inItemNo) > inDialog->items.size()) return paramErr;
    ControlRecord* control = inDialog->items[static_cast<size_t>(inItemNo - 1)].get();
    if (control->item.kind == kStaticTextDialogItem) return errItemNotControl;
    *outControl = control;
    return noErr;
}

int16_t GetControlValue(ControlRef theControl) { return theControl ? theControl->item.value : 0; }

void SetControlValue(ControlRef theControl, int16_t newValue) {
    if (theControl) theControl->item.value = std::clamp(newValue, theControl->item.minimum, theControl->item.maximum);
}
