/*
 * Tests the atom container functions: inserting children with automatic IDs and placement by
 * index, finding, counting and reading their data, copying whole containers or single atoms, and
 * reporting failure when a container cannot be made. Container owns one container per test. Insert
 * expects each insertion to succeed and returns the new atom. Children lists a parent's children
 * in list order as their four type bytes plus ID, which lets the tests compare order and IDs in
 * one equality.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "quicktime/toolbox/atoms.h"
#include "quicktime/toolbox/memory.h"

namespace {

// Owns a container for the length of a test.
class Container {
public:
    Container() { EXPECT_EQ(QTNewAtomContainer(&c_), noErr); }
    ~Container() { QTDisposeAtomContainer(c_); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    QTAtomContainer get() const { return c_; }
    // Lets a call such as QTCopyAtom write the container handle straight into the owned member.
    QTAtomContainer* address() { return &c_; }

private:
    QTAtomContainer c_ = nullptr;
};

// Parent 0 is the root, and index 0 is the default placement. An empty data string inserts with
// size 0.
QTAtom Insert(QTAtomContainer c, QTAtom parent, QTAtomType type, QTAtomID id, int16_t index = 0,
              const std::string& data = "") {
    QTAtom atom = 0;
    EXPECT_EQ(QTInsertChild(c, parent, type, id, index, static_cast<int32_t>(data.size()), data.data(), &atom),
              noErr);
    return atom;
}

// The children of parent as "type/id" texts, in list order.
std::vector<std::string> Children(QTAtomContainer c, QTAtom parent) {
    std::vector<std::string> out;
    QTAtom child = 0;
    // Starting from child 0 yields the first child; a zero atom or an error ends the walk.
    while (QTNextChildAnyType(c, parent, child, &child) == noErr && child != 0) {
        QTAtomType type = 0;
        QTAtomID id = 0;
        QTGetAtomTypeAndID(c, child, &type, &id);
        std::string text(4, ' ');
        // The type is written big-endian so its four bytes read as the character literal, for
        // example 'deco' becomes "deco".
        store_be32(text.data(), type);
        out.push_back(text + "/" + std::to_string(id));
    }
    return out;
}

std::string Data(QTAtomContainer c, QTAtom atom) {
    int32_t size = 0;
    Ptr data = nullptr;
    // A failed read returns a marker text, so the test's comparison fails instead of reading
    // through a null pointer.
    if (QTGetAtomDataPtr(c, atom, &size, &data) != noErr) return "<error>";
    return std::string(data, static_cast<size_t>(size));
}

}  // namespace

// With 3 already taken, ID 0 gives 1, then 2, then skips 3 and gives 4. The list keeps insertion
// order, not ID order.
TEST(AtomContainers, IdZeroTakesTheSmallestFreeIdOfItsType) {
    Container c;
    Insert(c.get(), 0, 'deco', 3);
    const QTAtom first = Insert(c.get(), 0, 'deco', 0);
    const QTAtom second = Insert(c.get(), 0, 'deco', 0);
    const QTAtom third = Insert(c.get(), 0, 'deco', 0);
    Insert(c.get(), 0, 'qdmi', 0);  // another type counts its own IDs
    QTAtomID id = 0;
    QTGetAtomTypeAndID(c.get(), first, nullptr, &id);
    EXPECT_EQ(id, 1);
    QTGetAtomTypeAndID(c.get(), second, nullptr, &id);
    EXPECT_EQ(id, 2);
    QTGetAtomTypeAndID(c.get(), third, nullptr, &id);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(Children(c.get(), 0), (std::vector<std::string>{"deco/3", "deco/1", "deco/2", "deco/4", "qdmi/1"}));

    // Preset to a nonzero value so the check below shows that a refused insert writes 0.
    QTAtom refused = 99;
    EXPECT_EQ(QTInsertChild(c.get(), 0, 'deco', 2, 0, 0, nullptr, &refused), duplicateAtomTypeAndIDErr);
    EXPECT_EQ(refused, 0);
    // The same ID is free under a different type.
    EXPECT_EQ(QTInsertChild(c.get(), 0, 'qdmi', 2, 0, 0, nullptr, &refused), noErr);
}

// Index counts from 1 among siblings of the same type. With three existing 'name' atoms, index 1
// puts the new one first among them and index 3 puts it after the last; index 0 appends after the
// last 'name', still ahead of 'refr'.
TEST(AtomContainers, IndexPlacesAmongSiblingsOfTheSameType) {
    struct Case {
        int16_t index;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, {"dimn/1", "name/1", "name/2", "name/9", "refr/1"}},  // after the last 'name'
        {1, {"dimn/1", "name/9", "name/1", "name/2", "refr/1"}},
        {2, {"dimn/1", "name/1", "name/9", "name/2", "refr/1"}},
        {3, {"dimn/1", "name/1", "name/2", "name/9", "refr/1"}},  // one past the last
    };
    for (const Case& test : cases) {
        Container c;
        Insert(c.get(), 0, 'dimn', 1);
        Insert(c.get(), 0, 'name', 1);
        Insert(c.get(), 0, 'name', 2);
        Insert(c.get(), 0, 'refr', 1);
        Insert(c.get(), 0, 'name', 9, test.index);
        EXPECT_EQ(Children(c.get(), 0), test.order) << "index " << test.index;
        QTAtom atom = 0;
        // With three 'name' siblings the valid indexes are 0 to 4, so 5 is past the end and -1 is
        // below it.
        EXPECT_EQ(QTInsertChild(c.get(), 0, 'name', 0, 5, 0, nullptr, &atom), atomIndexInvalidErr);
        EXPECT_EQ(QTInsertChild(c.get(), 0, 'name', 0, -1, 0, nullptr, &atom), atomIndexInvalidErr);
    }
    Container empty;
    Insert(empty.get(), 0, 'dimn', 1);
    // A type with no siblings yet places index 1 at the end of the parent's list.
    Insert(empty.get(), 0, 'pixl', 1, 1);  // first of its type goes at the end
    EXPECT_EQ(Children(empty.get(), 0), (std::vector<std::string>{"dimn/1", "pixl/1"}));
}

TEST(AtomContainers, FindsCountsAndReadsData) {
    Container c;
    const QTAtom mode = Insert(c.get(), 0, 'qdmi', 7);
    uint8_t dimn[8];
    store_be32(dimn, 720);
    store_be32(dimn + 4, 486);
    QTAtom dimnAtom = 0;
    ASSERT_EQ(QTInsertChild(c.get(), mode, 'dimn', 1, 0, 8, dimn, &dimnAtom), noErr);
    Insert(c.get(), mode, 'name', 1, 0, "525i29.97 10 Bit");
    const QTAtom deco1 = Insert(c.get(), mode, 'deco', 0);
    const QTAtom deco2 = Insert(c.get(), mode, 'deco', 0);
    Insert(c.get(), deco1, 'dety', 1, 0, "v210");
    Insert(c.get(), deco2, 'dety', 1, 0, "R10k");

    EXPECT_EQ(QTCountChildrenOfType(c.get(), 0, 'qdmi'), 1);
    EXPECT_EQ(QTCountChildrenOfType(c.get(), mode, 'deco'), 2);
    // Type 0 counts every child of mode: dimn, name and both deco, so 4.
    EXPECT_EQ(QTCountChildrenOfType(c.get(), mode, 0), 4);
    // An atom that does not exist counts as having no children rather than returning an error.
    EXPECT_EQ(QTCountChildrenOfType(c.get(), 999, 0), 0);

    int16_t index = 0;
    EXPECT_EQ(QTFindChildByID(c.get(), 0, 'qdmi', 7, &index), mode);
    // The index reported is 1-based.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(QTFindChildByID(c.get(), 0, 'qdmi', 8, &index), 0);
    QTAtomID id = 0;
    EXPECT_EQ(QTFindChildByIndex(c.get(), mode, 'deco', 2, &id), deco2);
    // The second deco got ID 2 from automatic numbering.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(QTFindChildByIndex(c.get(), mode, 'deco', 3, &id), 0);
    // Index 0 is not a position, so nothing is found.
    EXPECT_EQ(QTFindChildByIndex(c.get(), mode, 'deco', 0, &id), 0);

    // Data bytes come back exactly as stored.
    EXPECT_EQ(Data(c.get(), QTFindChildByID(c.get(), mode, 'name', 1, nullptr)), "525i29.97 10 Bit");
    int32_t size = 0;
    Ptr data = nullptr;
    ASSERT_EQ(QTGetAtomDataPtr(c.get(), dimnAtom, &size, &data), noErr);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(load_be32(data), 720u);
    EXPECT_EQ(load_be32(data + 4), 486u);

    char dety[4] = {};
    int32_t actual = 0;
    const QTAtom detyAtom = QTFindChildByIndex(c.get(), deco2, 'dety', 1, nullptr);
    // With the flag false the buffer must be exactly the data size, 4 here.
    EXPECT_EQ(QTCopyAtomDataToPtr(c.get(), detyAtom, false, 4, dety, &actual), noErr);
    EXPECT_EQ(std::string(dety, 4), "R10k");
    EXPECT_EQ(actual, 4);
    char small[2];
    // With the flag true a smaller buffer is refused; a larger one is accepted and `actual`
    // reports the 4 bytes copied.
    EXPECT_EQ(QTCopyAtomDataToPtr(c.get(), detyAtom, true, 2, small, &actual), paramErr);  // would overrun
    char large[8] = {};
    EXPECT_EQ(QTCopyAtomDataToPtr(c.get(), detyAtom, false, 8, large, &actual), paramErr);
    EXPECT_EQ(QTCopyAtomDataToPtr(c.get(), detyAtom, true, 8, large, &actual), noErr);
    EXPECT_EQ(actual, 4);

    // Atoms with children hold no data, and data atoms take no children.
    EXPECT_EQ(QTGetAtomDataPtr(c.get(), mode, &size, &data), notLeafAtomErr);
    // The root counts as an atom with children, so it has no data.
    EXPECT_EQ(QTGetAtomDataPtr(c.get(), 0, &size, &data), notLeafAtomErr);
    EXPECT_EQ(QTCopyAtomDataToPtr(c.get(), mode, true, 8, large, &actual), notLeafAtomErr);
    QTAtom child = 0;
    // dimnAtom holds data, so it cannot take a child; 500 names no atom at all.
    EXPECT_EQ(QTInsertChild(c.get(), dimnAtom, 'x   ', 1, 0, 0, nullptr, &child), invalidAtomErr);
    EXPECT_EQ(QTInsertChild(c.get(), 500, 'x   ', 1, 0, 0, nullptr, &child), invalidAtomErr);
    EXPECT_EQ(QTInsertChild(c.get(), 0, 0, 1, 0, 0, nullptr, &child), invalidAtomTypeErr);
    // A nonzero size with no data pointer is refused.
    EXPECT_EQ(QTInsertChild(c.get(), 0, 'x   ', 1, 0, 4, nullptr, &child), paramErr);
    EXPECT_EQ(QTGetAtomTypeAndID(c.get(), 0, nullptr, nullptr), invalidAtomErr);
    // deco1 is a grandchild of the root, so the root cannot step on from it.
    EXPECT_EQ(QTNextChildAnyType(c.get(), 0, deco1, &child), cannotFindAtomErr);  // not a child of the root
}

TEST(AtomContainers, CopiesAreWholeAndIndependent) {
    Container source;
    const QTAtom mode = Insert(source.get(), 0, 'qdmi', 1);
    Insert(source.get(), mode, 'name', 1, 0, "720p50");
    const QTAtom deco = Insert(source.get(), mode, 'deco', 0);
    // A one-byte payload, used to check that a copied atom's data survives a copy two levels deep.
    Insert(source.get(), deco, 'cont', 1, 0, std::string(1, '\1'));
    Insert(source.get(), 0, 'qdmi', 2);

    // The root copies everything, into a container the caller made.
    Container whole;
    ASSERT_EQ(QTCopyAtom(source.get(), 0, whole.address()), noErr);
    EXPECT_EQ(Children(whole.get(), 0), (std::vector<std::string>{"qdmi/1", "qdmi/2"}));
    const QTAtom copiedMode = QTFindChildByID(whole.get(), 0, 'qdmi', 1, nullptr);
    EXPECT_EQ(Children(whole.get(), copiedMode), (std::vector<std::string>{"name/1", "deco/1"}));
    EXPECT_EQ(Data(whole.get(), QTFindChildByID(whole.get(), copiedMode, 'name', 1, nullptr)), "720p50");

    // An atom copies as the only child of a new container.
    QTAtomContainer part = nullptr;
    ASSERT_EQ(QTCopyAtom(source.get(), deco, &part), noErr);
    // The copied deco keeps ID 1, the ID it got automatically in the source.
    EXPECT_EQ(Children(part, 0), (std::vector<std::string>{"deco/1"}));
    const QTAtom copiedDeco = QTFindChildByIndex(part, 0, 'deco', 1, nullptr);
    EXPECT_EQ(Data(part, QTFindChildByID(part, copiedDeco, 'cont', 1, nullptr)), std::string(1, '\1'));

    // Changing the source leaves the copies alone.
    Insert(source.get(), 0, 'qdmi', 3);
    // Still 2: the copy shares nothing with the source, so the source's third 'qdmi' does not show
    // up in it.
    EXPECT_EQ(QTCountChildrenOfType(whole.get(), 0, 'qdmi'), 2);
    EXPECT_EQ(QTDisposeAtomContainer(part), noErr);
    EXPECT_EQ(QTDisposeAtomContainer(part), paramErr);  // already gone

    // 99 is not an atom of the source.
    EXPECT_EQ(QTCopyAtom(source.get(), 99, &part), paramErr);
}

TEST(AtomContainers, CreationFailureIsReported) {
    QTAtomContainer c = nullptr;
    {
        // Allocations fail only while this object lives; the failed call must leave the out
        // pointer null.
        quicktime::ScopedAllocationFailure failing;
        EXPECT_EQ(QTNewAtomContainer(&c), memFullErr);
        EXPECT_EQ(c, nullptr);
    }
    EXPECT_EQ(QTNewAtomContainer(nullptr), paramErr);
}
