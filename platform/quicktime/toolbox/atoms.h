// Atom containers: trees of typed atoms, each with an ID unique among its
// siblings of the same type, and either data or children. An atom is named
// by its number within its container; the container itself is atom 0. Data
// is kept exactly as given (callers store their words big-endian).
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

struct QTAtomContainerRecord;
using QTAtomContainer = QTAtomContainerRecord*;
using QTAtom = int32_t;
using QTAtomType = OSType;
using QTAtomID = int32_t;

constexpr QTAtom kParentAtomIsContainer = 0;

constexpr OSErr cannotFindAtomErr = -2101;
constexpr OSErr notLeafAtomErr = -2102;
constexpr OSErr atomIndexInvalidErr = -2104;
constexpr OSErr duplicateAtomTypeAndIDErr = -2105;
constexpr OSErr invalidAtomErr = -2106;
constexpr OSErr invalidAtomTypeErr = -2108;

OSErr QTNewAtomContainer(QTAtomContainer* atomData);
// Disposing of anything but a live container does nothing.
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);

// Inserts a child under parentAtom (which must hold no data). An id of 0 takes
// the smallest positive ID that no sibling of that type has. index counts from
// 1 among the siblings of that type: the child takes that place, and 0 puts it
// after them (at the end of the list when there are none).
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    int16_t index, int32_t dataSize, const void* data, QTAtom* newAtom);

// A copy of an atom and everything below it, as the only child of a new
// container's root; copying atom 0 copies the whole container. When
// *targetAtom already holds a live container, that container receives the
// copy in place of its contents; otherwise a new one is made.
OSErr QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* targetAtom);

// childType 0 counts every child.
int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType);
// 0 when there is no such child.
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, int16_t index,
                          QTAtomID* id);
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                       int16_t* index);
// The child after currentChild (0: the first), or 0 after the last.
OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom* nextChild);
OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType, QTAtomID* id);

// Points at the atom's data inside the container, valid until the container
// changes.
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize, Ptr* atomData);
// Copies the atom's data into size bytes at targetPtr. Data larger than size
// is refused; smaller data only when sizeOrLessOK.
OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK, int32_t size,
                          void* targetPtr, int32_t* actualSize);
