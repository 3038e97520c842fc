// Reading a movie file's atoms within bounds: every size is checked against
// what holds it before anything is read or allocated, every child must lie
// inside its parent and nesting is bounded. A damaged structure is refused
// by throwing MovieFileError, which the movie calls turn into their error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quicktime/model/moviebytes.h"
#include "quicktime/toolbox/types.h"

namespace quicktime {

struct MovieFileError {
    OSErr err;
    std::string problem;
};

// Throws MovieFileError{err, problem}.
[[noreturn]] void RefuseMovieFile(std::string problem, OSErr err);
// A file whose atoms break the format: invalidMovie.
[[noreturn]] void RefuseInvalidMovie(std::string problem);

constexpr int kMaxAtomDepth = 12;

// One atom inside a buffer already read.
struct AtomSpan {
    OSType type = 0;
    const uint8_t* start = nullptr;  // the header
    size_t size = 0;                 // header included
    size_t headerSize = 0;
    const uint8_t* Payload() const { return start + headerSize; }
    size_t PayloadSize() const { return size - headerSize; }
};

// The atoms in [bytes, bytes + size): a container's payload. Size 0 runs to
// the end of the container; a tail too short for a header is ignored.
std::vector<AtomSpan> ChildAtoms(const uint8_t* bytes, size_t size, int depth);

// One top-level atom of a file.
struct FileAtom {
    OSType type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;  // header included
    uint32_t headerSize = 0;
    bool sizeToEnd = false;  // stored as 0: "to the end of the file"
};

// The file's complete top-level atoms in order. A last atom cut short by the
// end of the file is left out, and so is a tail too short for a header.
std::vector<FileAtom> TopLevelAtoms(const MovieBytes& file);

// Big-endian fields of one atom's payload, read in order; reading past the
// end refuses the file, naming the atom.
class AtomFields {
public:
    AtomFields(const AtomSpan& atom) : AtomFields(atom.Payload(), atom.PayloadSize(), atom.type) {}
    AtomFields(const uint8_t* bytes, size_t size, OSType type) : bytes_(bytes), size_(size), type_(type) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    void Skip(size_t count);
    const uint8_t* Take(size_t count);
    size_t Left() const { return size_ - at_; }
    size_t At() const { return at_; }
    // Refuses unless `count` entries of `entrySize` bytes fit in what is left.
    void NeedEntries(uint64_t count, size_t entrySize);

private:
    const uint8_t* bytes_;
    size_t size_;
    OSType type_;
    size_t at_ = 0;
};

std::string AtomName(OSType type);

}  // namespace quicktime
