// Dialog items: a dialog holds a list of items, each a control with a value
// in its range (popup menus, check boxes) or a static text. A codec offers
// its settings items as a 'DITL' resource, which the host appends to its
// own dialog before telling the codec where its items start.
//
// A 'DITL' resource is built in code and stored in host order: an int16_t
// count, then that many DialogItemTemplate records. Its texts are fixed
// fields that need no terminating zero.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quicktime/toolbox/types.h"

struct DialogRecord;
struct ControlRecord;
using DialogRef = DialogRecord*;
using ControlRef = ControlRecord*;

constexpr OSErr errItemNotControl = -30599;

enum : int16_t {
    kStaticTextDialogItem = 8,
    kPopupButtonDialogItem = 7,
};

struct DialogItemTemplate {
    int16_t kind = kPopupButtonDialogItem;
    int16_t value = 1;  // for a popup, the chosen menu item (from 1)
    int16_t minimum = 1;
    int16_t maximum = 1;
    char title[64] = {};
    char menuItems[128] = {};  // a popup's menu, items separated by ';'
};

// The bytes of a 'DITL' resource holding these items.
std::vector<uint8_t> BuildDialogItemList(std::span<const DialogItemTemplate> items);

DialogRef NewItemDialog();
void DisposeDialog(DialogRef theDialog);

enum DITLMethod : int16_t { appendDITLBottom = 3 };
// Appends the items of a 'DITL' handle; a handle that does not hold a
// whole list appends nothing.
void AppendDITL(DialogRef theDialog, Handle theHandle, DITLMethod method);
int16_t CountDITL(DialogRef theDialog);

// Items count from 1; paramErr for an item that does not exist,
// errItemNotControl for a static text.
OSErr GetDialogItemAsControl(DialogRef inDialog, int16_t inItemNo, ControlRef* outControl);
int16_t GetControlValue(ControlRef theControl);
// The value is kept within the control's range.
void SetControlValue(ControlRef theControl, int16_t newValue);
