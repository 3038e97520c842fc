/*
 * Reads the atom structure of a movie and refuses anything that breaks its bounds by throwing
 * MovieFileError. ChildAtoms splits a buffer already in memory into sibling atoms, and
 * TopLevelAtoms walks the file itself, reading only each header. AtomFields is a cursor over one
 * payload that reads big-endian fields in order. A bad child atom is always refused, but a last
 * top-level atom cut short by the end of the file is only dropped.
 */
#include "quicktime/model/movieatoms.h"

#include "base/byteorder.h"
#include "base/fourcc.h"
#include "quicktime/model/movies.h"

namespace quicktime {

namespace {

// Top-level atoms of real files number a handful; more than this is a file
// made of tiny atoms to keep the reader busy.
constexpr size_t kMaxTopLevelAtoms = 100000;

}  // namespace

void RefuseMovieFile(std::string problem, OSErr err) { throw MovieFileError{err, std::move(problem)}; }
void RefuseInvalidMovie(std::string problem) { RefuseMovieFile(std::move(problem), invalidMovie); }

std::string AtomName(OSType type) { return "'" + FourCCText(type) + "'"; }

std::vector<AtomSpan> ChildAtoms(const uint8_t* bytes, size_t size, int depth) {
    if (depth > kMaxAtomDepth) RefuseMovieFile("atoms nested deeper than " + std::to_string(kMaxAtomDepth), invalidMovie);
    std::vector<AtomSpan> children;
    size_t at = 0;
    // Fewer than 8 bytes left cannot hold a header and are ignored.
    while (size - at >= 8) {
        AtomSpan atom;
        atom.start = bytes + at;
        atom.type = load_be32(bytes + at + 4);
        const size_t left = size - at;
        uint64_t atomSize = load_be32(bytes + at);
        atom.headerSize = 8;
        // A stored size of 1 means a 64-bit size follows the type.
        if (atomSize == 1) {
            if (left < 16) RefuseMovieFile(AtomName(atom.type) + " has no room for its 64-bit size", invalidMovie);
            atomSize = load_be64(bytes + at + 8);
            atom.headerSize = 16;
        } else if (atomSize == 0) {
            atomSize = left;
        }
        // A 'uuid' atom carries a 16-byte extended type after its size fields.
        if (atom.type == 'uuid') atom.headerSize += 16;
        // Requiring at least the header size also makes `at` grow by 8 or more each pass, so the
        // loop ends.
        if (atomSize < atom.headerSize || atomSize > left) {
            RefuseMovieFile(AtomName(atom.type) + " of " + std::to_string(atomSize) + " bytes does not fit in the " +
                                std::to_string(left) + " bytes its parent has left",
                            invalidMovie);
        }
        atom.size = static_cast<size_t>(atomSize);
        children.push_back(atom);
        at += atom.size;
    }
    return children;
}

std::vector<FileAtom> TopLevelAtoms(const MovieBytes& file) {
    std::vector<FileAtom> atoms;
    const uint64_t end = file.Size();
    uint64_t at = 0;
    while (end - at >= 8) {
        if (atoms.size() >= kMaxTopLevelAtoms) RefuseMovieFile("more top-level atoms than any movie has", invalidMovie);
        uint8_t header[32];
        // 32 bytes covers the longest header, a 64-bit size plus a uuid; near the end of the file
        // fewer are read.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(end - at, 32));
        if (const OSErr err = file.Read(at, header, want)) RefuseMovieFile("the file cannot be read", err);
        FileAtom atom;
        atom.offset = at;
        atom.type = load_be32(header + 4);
        atom.headerSize = 8;
        uint64_t size = load_be32(header);
        if (size == 1) {
            // The 64-bit size flag with fewer than 16 bytes left is treated as a truncated tail.
            if (want < 16) break;  // cut short inside its header
            size = load_be64(header + 8);
            atom.headerSize = 16;
        } else if (size == 0) {
            size = end - at;
            // Keeps that the size was stored as 0, which `size` no longer shows.
            atom.sizeToEnd = true;
        }
        if (atom.type == 'uuid') atom.headerSize += 16;
        if (size < atom.headerSize) {
            // A size that cannot even hold the header: nothing after it can be found.
            if (size > end - at) break;
            RefuseMovieFile(AtomName(atom.type) + " at " + std::to_string(at) + " is smaller than its header",
                            invalidMovie);
        }
        if (size > end - at) break;  // the last atom, cut short: a write that did not finish
        atom.size = size;
        atoms.push_back(atom);
        at += size;
    }
    return atoms;
}

uint8_t AtomFields::U8() { return *Take(1); }
uint16_t AtomFields::U16() { return load_be16(Take(2)); }
uint32_t AtomFields::U32() { return load_be32(Take(4)); }
uint64_t AtomFields::U64() { return load_be64(Take(8)); }
void AtomFields::Skip(size_t count) { Take(count); }

const uint8_t* AtomFields::Take(size_t count) {
    // Comparing against size_ - at_ avoids overflowing at_ + count.
    if (count > size_ - at_) RefuseMovieFile(AtomName(type_) + " is too short for its fields", invalidMovie);
    const uint8_t* p = bytes_ + at_;
    at_ += count;
    return p;
}

void AtomFields::NeedEntries(uint64_t count, size_t entrySize) {
    // Dividing avoids overflowing count * entrySize; example: 100 bytes left with 8-byte entries
    // holds room for 12, so a count of 13 is refused.
    if (count > Left() / entrySize) {
        RefuseMovieFile(AtomName(type_) + " claims " + std::to_string(count) + " entries but holds room for " +
                            std::to_string(Left() / entrySize),
                        invalidMovie);
    }
}

}  // namespace quicktime
