// The settings items of the 10-bit RGB subtypes: two popups the host adds to
// its compression dialog, for the word order and (for 'R10k') the range.
// Their values go to the Muxer whenever they change.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "swcodecroutines.h"

namespace {

// 'R10k' gets a list with the byte-order and range popups and 'R10g' a list with the byte-order
// popup only. SWCodecGetDITLForSize chooses between them by subtype.
constexpr int16_t kR10kItemsID = 3000;
constexpr int16_t kR10gItemsID = 3001;
// Item numbers after the host's offset.
constexpr int16_t kByteOrderItem = 1;
// Only the 'R10k' list has this second item. For 'R10g', itemOffset + 2 names none of this codec's
// items.
constexpr int16_t kRangeItem = 2;

// A popup's menu item and the option value it stands for.
struct PopupEntry {
    int16_t item;
    uint32_t value;
};
// Menu item 1 stands for option 0 and item 2 for option 1. For range, 1 is video range (64 - 940).
// For byte order, 1 is big-endian words, matching the popup menus' order.
constexpr PopupEntry gRangeTable[] = {{1, 0}, {2, 1}};
constexpr PopupEntry gEndianTable[] = {{1, 0}, {2, 1}};

template <size_t N>
int16_t getTableIndex(const PopupEntry (&table)[N], uint32_t value) {
    // Searches linearly. An option value missing from the table gives item 0, which is below the
    // popups' minimum of 1.
    const auto it = std::find_if(std::begin(table), std::end(table), [&](const PopupEntry& e) { return e.value == value; });
    return it == std::end(table) ? 0 : it->item;
}

template <size_t N>
uint32_t getTableValue(const PopupEntry (&table)[N], int16_t item) {
    // An item missing from the table gives option 0, which is full range or little-endian words.
    const auto it = std::find_if(std::begin(table), std::end(table), [&](const PopupEntry& e) { return e.item == item; });
    return it == std::end(table) ? 0 : it->value;
}

DialogItemTemplate Popup(const char* title, const char* menu, int16_t value) {
    DialogItemTemplate item;
    item.kind = kPopupButtonDialogItem;
    item.value = value;
    // Minimum 1 and maximum 2 match the two menu entries and the two rows of each table.
    item.minimum = 1;
    item.maximum = 2;
    std::strncpy(item.title, title, sizeof item.title);
    std::strncpy(item.menuItems, menu, sizeof item.menuItems);
    return item;
}

// Both popups start on item 2, but InstallPopup replaces that with the item for the stored option
// when the host installs them.
const DialogItemTemplate kByteOrderPopup = Popup("Byte order:", "Little-endian words;Big-endian words", 2);
const DialogItemTemplate kRangePopup = Popup("Range:", "Full range (0 - 1023);Video range (64 - 940)", 2);

// Wraps the built item list as a component resource under the given id, which is where
// GetComponentResource looks for it.
ComponentResource DialogItems(int16_t id, std::initializer_list<DialogItemTemplate> items) {
    ComponentResource resource;
    resource.type = kDialogItemsResourceType;
    resource.id = id;
    resource.bytes = BuildDialogItemList(items);
    return resource;
}

// Only 'R10k' has a range option, so 'R10g' neither shows nor reads one.
bool HasRangeItem(const CodecGlobals* glob) { return glob->subtype == kR10kPixelFormat; }

// The popup's item for a value; the error of looking it up.
OSErr InstallPopup(DialogRef dialog, int16_t item, ControlRef& popup, int16_t value) {
    // The control's value is set only when the dialog yields the item. The popup reference is kept
    // so later reads can find the control.
    const OSErr err = GetDialogItemAsControl(dialog, item, &popup);
    if (err == noErr) SetControlValue(popup, value);
    return err;
}

template <size_t N>
void ReadPopup(ControlRef popup, const PopupEntry (&table)[N], uint32_t& option) {
    // A popup that was never installed, or has been cleared, leaves the option as it was.
    if (popup) option = getTableValue(table, GetControlValue(popup));
}

OSErr doPopupDITLInstall(CodecGlobals* glob, DialogRef dialog, int16_t itemOffset) {
    // With an itemOffset of 5, the byte-order popup is dialog item 6 and the range popup item 7.
    OSErr err = InstallPopup(dialog, static_cast<int16_t>(itemOffset + kByteOrderItem), glob->byteOrderPopup,
                             getTableIndex(gEndianTable, glob->options.byteOrder));
    // When there is a range item, its install result replaces the byte-order one, so the result
    // returned is the last install's.
    if (HasRangeItem(glob)) {
        err = InstallPopup(dialog, static_cast<int16_t>(itemOffset + kRangeItem), glob->rangePopup,
                           getTableIndex(gRangeTable, glob->options.videoRange));
    }
    return err;
}

OSErr doPopupDITLItem(CodecGlobals* glob, int16_t itemOffset, int16_t itemNum) {
    // A click reads only the popup it hit. The options then go to the Muxer on every item call.
    if (itemNum == itemOffset + kByteOrderItem) ReadPopup(glob->byteOrderPopup, gEndianTable, glob->options.byteOrder);
    if (itemNum == itemOffset + kRangeItem) ReadPopup(glob->rangePopup, gRangeTable, glob->options.videoRange);
    saveCodecOptionsToDriver(glob);
    return noErr;
}

OSErr doPopupDITLRemove(CodecGlobals* glob) {
    // The popups are read once more at removal, so the last choice reaches the Muxer before the
    // controls go away.
    ReadPopup(glob->byteOrderPopup, gEndianTable, glob->options.byteOrder);
    if (HasRangeItem(glob)) ReadPopup(glob->rangePopup, gRangeTable, glob->options.videoRange);
    saveCodecOptionsToDriver(glob);
    // The items go with the host's dialog.
    glob->byteOrderPopup = glob->rangePopup = nullptr;
    return noErr;
}

}  // namespace

// Builds both lists, keyed by the ids that SWCodecGetDITLForSize asks for.
std::vector<ComponentResource> DialogItemResources() {
    return {DialogItems(kR10kItemsID, {kByteOrderPopup, kRangePopup}), DialogItems(kR10gItemsID, {kByteOrderPopup})};
}

ComponentResult SWCodecGetDITLForSize(CodecGlobals* glob, Handle* ditl, Point* requestedSize) {
    if (!ditl) return paramErr;
    // Only a request whose width is -1 gets items. Any other size, or a subtype other than the
    // 10-bit RGB ones, answers that there is no settings dialog.
    if (!requestedSize || requestedSize->h != -1 || !IsRGB10Subtype(glob->subtype)) return kNoSettingsDialogErr;
    return GetComponentResource(glob->self, kDialogItemsResourceType,
                                glob->subtype == kR10kPixelFormat ? kR10kItemsID : kR10gItemsID, ditl);
}

ComponentResult SWCodecDITLInstall(CodecGlobals* glob, DialogRef dialog, int16_t itemOffset) {
    return doPopupDITLInstall(glob, dialog, itemOffset);
}

// Never claims an event, so the host handles popup clicks itself and reports the result through
// SWCodecDITLItem.
ComponentResult SWCodecDITLEvent(CodecGlobals*, DialogRef, int16_t, const void*, int16_t*, Boolean* handled) {
    if (handled) *handled = false;
    return noErr;
}

ComponentResult SWCodecDITLItem(CodecGlobals* glob, DialogRef, int16_t itemOffset, int16_t itemNum) {
    return doPopupDITLItem(glob, itemOffset, itemNum);
}

ComponentResult SWCodecDITLRemove(CodecGlobals* glob, DialogRef, int16_t) { return doPopupDITLRemove(glob); }

// The popups can only hold listed values, so input is always accepted.
ComponentResult SWCodecDITLValidateInput(CodecGlobals*, Boolean* ok) {
    if (ok) *ok = true;
    return noErr;
}
