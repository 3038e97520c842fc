/*
 * Keeps each container as one flat vector of nodes, where an atom's number is its index and node 0
 * is the root. A parent lists its children as indices in list order, and every lookup filters that
 * list by type. A process-wide set records each container made and not yet disposed of. Disposal
 * and QTCopyAtom's reuse of a target check that set before touching a pointer. Inserting appends a
 * node and splices its index into the parent's list; copying builds the nodes in a local record
 * and then moves them into the target.
 */
#include "quicktime/toolbox/atoms.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "quicktime/toolbox/memory.h"

// A node with data has no children, and a parent has no data; the root keeps type 0 and ID 0.
struct AtomNode {
    QTAtomType type = 0;
    QTAtomID id = 0;
    std::vector<uint8_t> data;
    // Indices into the owning container's nodes, in the order the list reports them.
    std::vector<QTAtom> children;
};

// nodes[0] is the container's root.
struct QTAtomContainerRecord {
    // The one default node is the root, so atom 0 exists from the start with no type, ID or data.
    std::vector<AtomNode> nodes = std::vector<AtomNode>(1);
};

namespace {

// The lock guards the set, since containers may be made and disposed of from any thread.
struct LiveContainers {
    std::mutex lock;
    std::set<QTAtomContainer> containers;
};

LiveContainers& TheLiveContainers() {
    static LiveContainers live;
    return live;
}

// Only compares the pointer value, so a pointer that was never made or is already disposed of is
// not dereferenced here.
bool IsLive(QTAtomContainer c) {
    LiveContainers& live = TheLiveContainers();
    std::lock_guard guard(live.lock);
    return live.containers.count(c) != 0;
}

QTAtomContainer NewContainer() {
    // When the allocation quota refuses, no container is made or registered.
    if (!quicktime::TakeAllocation()) return nullptr;
    auto* c = new (std::nothrow) QTAtomContainerRecord;
    if (!c) return nullptr;
    LiveContainers& live = TheLiveContainers();
    std::lock_guard guard(live.lock);
    live.containers.insert(c);
    return c;
}

AtomNode* NodeOf(QTAtomContainer c, QTAtom atom) {
    // A pointer into the vector; a later push_back into nodes may move it.
    if (!c || atom < 0 || static_cast<size_t>(atom) >= c->nodes.size()) return nullptr;
    return &c->nodes[static_cast<size_t>(atom)];
}

// Children of one type in list order.
std::vector<QTAtom> ChildrenOfType(const QTAtomContainerRecord& c, const AtomNode& parent, QTAtomType type) {
    std::vector<QTAtom> found;
    for (QTAtom child : parent.children) {
        // Type 0 matches every child.
        if (type == 0 || c.nodes[static_cast<size_t>(child)].type == type) found.push_back(child);
    }
    return found;
}

bool HasChildren(const AtomNode& node) { return !node.children.empty(); }

// Copies `atom` of `from` and its subtree into `to` as a child of `parent`.
void CopySubtree(const QTAtomContainerRecord& from, QTAtom atom, QTAtomContainerRecord& to, QTAtom parent) {
    const AtomNode& source = from.nodes[static_cast<size_t>(atom)];
    // The copy's number is taken before the push, so it names the node pushed next. Recursing
    // depth-first lays a subtree out in preorder: copying atom 3 with children 5 and 6 into a
    // fresh record gives 1 for 3, 2 for 5 and then 5's descendants, and 6 after them.
    const auto copy = static_cast<QTAtom>(to.nodes.size());
    to.nodes.push_back({source.type, source.id, source.data, {}});
    // Indexed again instead of held by reference, because the push above can reallocate
    // `to.nodes`.
    to.nodes[static_cast<size_t>(parent)].children.push_back(copy);
    for (QTAtom child : source.children) CopySubtree(from, child, to, copy);
}

}  // namespace

OSErr QTNewAtomContainer(QTAtomContainer* atomData) {
    if (!atomData) return paramErr;
    *atomData = NewContainer();
    return *atomData ? noErr : memFullErr;
}

OSErr QTDisposeAtomContainer(QTAtomContainer atomData) {
    {
        LiveContainers& live = TheLiveContainers();
        std::lock_guard guard(live.lock);
        // Unregistering before the delete keeps IsLive from ever seeing a freed pointer; an
        // unknown pointer is neither deleted nor an error beyond paramErr.
        if (live.containers.erase(atomData) == 0) return paramErr;
    }
    delete atomData;
    return noErr;
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    int16_t index, int32_t dataSize, const void* data, QTAtom* newAtom) {
    // Cleared first, so every failure leaves 0 behind, which is never a child's number.
    if (newAtom) *newAtom = 0;
    if (!container || dataSize < 0 || (dataSize > 0 && !data)) return paramErr;
    if (atomType == 0) return invalidAtomTypeErr;
    const AtomNode* parent = NodeOf(container, parentAtom);
    // An atom holds data or children, never both.
    if (!parent || !parent->data.empty()) return invalidAtomErr;

    const std::vector<QTAtom> siblings = ChildrenOfType(*container, *parent, atomType);
    const auto idTaken = [&](QTAtomID candidate) {
        return std::any_of(siblings.begin(), siblings.end(), [&](QTAtom s) {
            return container->nodes[static_cast<size_t>(s)].id == candidate;
        });
    };
    if (id == 0) {
        // The smallest free positive ID: siblings of this type with IDs 1, 2 and 4 give 3.
        id = 1;
        while (idTaken(id)) ++id;
    } else if (idTaken(id)) {
        return duplicateAtomTypeAndIDErr;
    }
    // An index one past the count is allowed. It fails the check at the placement step and so
    // lands after the last sibling, the same as 0: with two siblings, 3 acts like 0.
    if (index < 0 || static_cast<size_t>(index) > siblings.size() + 1) return atomIndexInvalidErr;

    try {
        // The node count before the push, so it is the new node's number.
        const auto atom = static_cast<QTAtom>(container->nodes.size());
        AtomNode node;
        node.type = atomType;
        node.id = id;
        if (dataSize > 0) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            node.data.assign(bytes, bytes + dataSize);
        }
        container->nodes.push_back(std::move(node));
        // Indexed again rather than through `parent`, which the push above may have left dangling.
        std::vector<QTAtom>& children = container->nodes[static_cast<size_t>(parentAtom)].children;
        auto at = children.end();
        if (index >= 1 && static_cast<size_t>(index) <= siblings.size()) {
            // Inserted before the index-th sibling of its type, so it becomes the index-th.
            at = std::find(children.begin(), children.end(), siblings[static_cast<size_t>(index - 1)]);
        } else if (!siblings.empty()) {
            // After the last sibling of its type, leaving children of other types where they were.
            at = std::next(std::find(children.begin(), children.end(), siblings.back()));
        }
        children.insert(at, atom);
        if (newAtom) *newAtom = atom;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSErr QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* targetAtom) {
    if (!targetAtom || !NodeOf(container, atom)) return paramErr;
    // Built apart from the target, so a failed copy leaves *targetAtom as it was. Its root node 0
    // is the parent CopySubtree attaches to.
    QTAtomContainerRecord copy;
    try {
        if (atom == kParentAtomIsContainer) {
            // The whole vector, root included, so atom numbers are the same in the copy.
            copy.nodes = container->nodes;
        } else {
            CopySubtree(*container, atom, copy, kParentAtomIsContainer);
        }
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    // A pointer that is not a live container is not written through; a new container takes its
    // place in *targetAtom.
    if (!IsLive(*targetAtom)) {
        const QTAtomContainer made = NewContainer();
        if (!made) return memFullErr;
        *targetAtom = made;
    }
    (*targetAtom)->nodes = std::move(copy.nodes);
    return noErr;
}

int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType) {
    const AtomNode* parent = NodeOf(container, parentAtom);
    if (!parent) return 0;
    const size_t count = ChildrenOfType(*container, *parent, childType).size();
    // Clamped, so more than 32767 children reads as 32767.
    return static_cast<int16_t>(std::min<size_t>(count, INT16_MAX));
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, int16_t index,
                          QTAtomID* id) {
    const AtomNode* parent = NodeOf(container, parentAtom);
    // 0 is the root's number and also means not found here; type 0 finds nothing, unlike counting.
    if (!parent || atomType == 0) return 0;
    const std::vector<QTAtom> siblings = ChildrenOfType(*container, *parent, atomType);
    if (index < 1 || static_cast<size_t>(index) > siblings.size()) return 0;
    const QTAtom found = siblings[static_cast<size_t>(index - 1)];
    if (id) *id = container->nodes[static_cast<size_t>(found)].id;
    return found;
}

QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                       int16_t* index) {
    const AtomNode* parent = NodeOf(container, parentAtom);
    if (!parent || atomType == 0) return 0;
    const std::vector<QTAtom> siblings = ChildrenOfType(*container, *parent, atomType);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (container->nodes[static_cast<size_t>(siblings[i])].id != id) continue;
        // The position counts from 1 among children of this type only.
        if (index) *index = static_cast<int16_t>(std::min<size_t>(i + 1, INT16_MAX));
        return siblings[i];
    }
    return 0;
}

OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom* nextChild) {
    if (!nextChild) return paramErr;
    *nextChild = 0;
    const AtomNode* parent = NodeOf(container, parentAtom);
    if (!parent) return invalidAtomErr;
    const std::vector<QTAtom>& children = parent->children;
    if (currentChild == 0) {
        if (!children.empty()) *nextChild = children.front();
        return noErr;
    }
    const auto at = std::find(children.begin(), children.end(), currentChild);
    // A currentChild that is not this parent's child is an error rather than a restart.
    if (at == children.end()) return cannotFindAtomErr;
    if (std::next(at) != children.end()) *nextChild = *std::next(at);
    return noErr;
}

OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType, QTAtomID* id) {
    const AtomNode* node = NodeOf(container, atom);
    // The root has no type or ID of its own to report.
    if (!node || atom == kParentAtomIsContainer) return invalidAtomErr;
    if (atomType) *atomType = node->type;
    if (id) *id = node->id;
    return noErr;
}

OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize, Ptr* atomData) {
    const AtomNode* node = NodeOf(container, atom);
    if (!node) return invalidAtomErr;
    // A node with neither data nor children counts as a leaf with 0 bytes.
    if (atom == kParentAtomIsContainer || HasChildren(*node)) return notLeafAtomErr;
    if (dataSize) *dataSize = static_cast<int32_t>(node->data.size());
    if (atomData) *atomData = reinterpret_cast<Ptr>(const_cast<uint8_t*>(node->data.data()));
    return noErr;
}

OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK, int32_t size,
                          void* targetPtr, int32_t* actualSize) {
    if (actualSize) *actualSize = 0;
    const AtomNode* node = NodeOf(container, atom);
    if (!node) return invalidAtomErr;
    if (atom == kParentAtomIsContainer || HasChildren(*node)) return notLeafAtomErr;
    const auto have = static_cast<int32_t>(node->data.size());
    // For 4 bytes held, a size of 8 passes only with sizeOrLessOK and a size of 2 always fails. A
    // null targetPtr is accepted only for empty data.
    if (size < 0 || (have > 0 && !targetPtr) || have > size || (have < size && !sizeOrLessOK)) return paramErr;
    if (have > 0) std::memcpy(targetPtr, node->data.data(), static_cast<size_t>(have));
    if (actualSize) *actualSize = have;
    return noErr;
}
