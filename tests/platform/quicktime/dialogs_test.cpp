/*
 * Registers a codec component whose resources hold a 'DITL' list and appends that list to a dialog
 * after a host's own static text item. The codec's popups then act as controls found by their
 * offset numbers, and their values are held between 1 and the popup's maximum. A second test hands
 * AppendDITL a list one byte short, a list whose leading 16-bit value is -1, and a null handle,
 * and expects the dialog to stay empty each time.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quicktime/components/components.h"
#include "quicktime/toolbox/dialogs.h"
#include "quicktime/toolbox/memory.h"

namespace {

// The value becomes the control's starting value and the maximum its upper bound: Popup(2, 2, ...)
// reads back 2, and setting it to 9 later reads back 2.
DialogItemTemplate Popup(int16_t value, int16_t maximum, const char* title) {
    DialogItemTemplate item;
    item.value = value;
    item.maximum = maximum;
    std::strncpy(item.title, title, sizeof item.title);
    return item;
}

// Lets unique_ptr dispose the dialog on every way out of a test, including a failed ASSERT that
// returns early.
struct DialogDeleter {
    void operator()(DialogRef d) const { DisposeDialog(d); }
};

// The component's entry point refuses every selector, because these tests only read its resources
// and never call it.
ComponentResult NoCalls(ComponentParameters*, void*) { return badComponentSelector; }

}  // namespace

TEST(DialogItems, ACodecsItemsComeFromItsResourcesAndKeepTheirValues) {
    quicktime::ResetComponentsForTests();
    // The codec's items after the host's own: a static text of the host,
    // then byte order and range popups.
    DialogItemTemplate host;
    // A static text item, so item 1 is not a control and asking for it gives errItemNotControl.
    host.kind = kStaticTextDialogItem;
    const DialogItemTemplate codecItems[] = {Popup(2, 2, "Byte order"), Popup(1, 2, "Range")};
    ComponentResources resources;
    // Stored as 'DITL' 3000, the same type and ID that GetComponentResource fetches below.
    resources.resources.push_back({'DITL', 3000, BuildDialogItemList(codecItems)});
    ComponentDescription description;
    description.componentType = 'imdc';
    description.componentSubType = 'R10k';
    const Component codec = RegisterComponent(description, NoCalls, "Codec", resources);

    std::unique_ptr<DialogRecord, DialogDeleter> dialog(NewItemDialog());
    // AppendDITL takes a Handle, so the built list is copied into one first.
    const std::vector<uint8_t> hostList = BuildDialogItemList({&host, 1});
    Handle hostItems = NewHandle(static_cast<Size>(hostList.size()));
    std::memcpy(*hostItems, hostList.data(), hostList.size());
    AppendDITL(dialog.get(), hostItems, appendDITLBottom);
    // The handle is freed right after the append, yet the items are used later, so the dialog
    // keeps its own copy of what it appended.
    DisposeHandle(hostItems);
    // One host item, so offset is 1 and the codec's popups become items 2 and 3.
    const int16_t offset = CountDITL(dialog.get());
    Handle ditl = nullptr;
    ASSERT_EQ(GetComponentResource(codec, 'DITL', 3000, &ditl), noErr);
    AppendDITL(dialog.get(), ditl, appendDITLBottom);
    DisposeHandle(ditl);
    ASSERT_EQ(CountDITL(dialog.get()), 3);

    ControlRef control = nullptr;
    // The failed lookup also leaves the out parameter null.
    EXPECT_EQ(GetDialogItemAsControl(dialog.get(), 1, &control), errItemNotControl);
    EXPECT_EQ(control, nullptr);
    ControlRef byteOrder = nullptr, range = nullptr;
    ASSERT_EQ(GetDialogItemAsControl(dialog.get(), offset + 1, &byteOrder), noErr);
    ASSERT_EQ(GetDialogItemAsControl(dialog.get(), offset + 2, &range), noErr);
    EXPECT_EQ(GetControlValue(byteOrder), 2);
    EXPECT_EQ(GetControlValue(range), 1);
    SetControlValue(range, 2);
    SetControlValue(byteOrder, 1);
    EXPECT_EQ(GetControlValue(range), 2);
    EXPECT_EQ(GetControlValue(byteOrder), 1);
    // Values stay in the control's range.
    SetControlValue(range, 9);
    // 9 is held at the maximum of 2, and -3 below is held at 1.
    EXPECT_EQ(GetControlValue(range), 2);
    SetControlValue(range, -3);
    EXPECT_EQ(GetControlValue(range), 1);

    // Item numbers start at 1, so both 0 and 4 (one past the 3 items) are out of range and give
    // paramErr, not errItemNotControl.
    EXPECT_EQ(GetDialogItemAsControl(dialog.get(), 4, &control), paramErr);
    EXPECT_EQ(GetDialogItemAsControl(dialog.get(), 0, &control), paramErr);
    // Clears the registered codec so it cannot reach later tests.
    quicktime::ResetComponentsForTests();
}

TEST(DialogItems, AListThatIsNotWholeAppendsNothing) {
    std::unique_ptr<DialogRecord, DialogDeleter> dialog(NewItemDialog());
    const DialogItemTemplate items[] = {Popup(1, 2, "One"), Popup(1, 2, "Two")};
    std::vector<uint8_t> bytes = BuildDialogItemList(items);
    // One byte short of the whole list, so even the first item, which is complete, must not be
    // appended.
    Handle cut = NewHandle(static_cast<Size>(bytes.size() - 1));
    std::memcpy(*cut, bytes.data(), bytes.size() - 1);
    AppendDITL(dialog.get(), cut, appendDITLBottom);
    EXPECT_EQ(CountDITL(dialog.get()), 0);
    const int16_t negative = -1;
    // Puts -1 in the list's first two bytes.
    std::memcpy(*cut, &negative, sizeof negative);
    AppendDITL(dialog.get(), cut, appendDITLBottom);
    EXPECT_EQ(CountDITL(dialog.get()), 0);
    DisposeHandle(cut);
    // A null handle is ignored and leaves the count at 0.
    AppendDITL(dialog.get(), nullptr, appendDITLBottom);
    EXPECT_EQ(CountDITL(dialog.get()), 0);
}
