// Reading a movie file into the movie model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quicktime/model/movieatoms.h"
#include "quicktime/model/moviemodel.h"

namespace quicktime {

// The tables of a day of 60 fps video and its sound, every sample listed,
// take some tens of MB: a larger 'moov' is no movie's.
constexpr uint64_t kMostMovieAtomBytes = 128 << 20;

// The file's movie atom: the first complete top-level 'moov', the one
// other programs read too (a save in place appends its new movie after the
// old and frees the old last, so a file cut short in between is read alike
// by all); null when there is none.
const FileAtom* FirstMovieAtom(const std::vector<FileAtom>& atoms);

// The mark of the file's movie atom as the file holds it now; none when it
// holds no movie. Throws MovieFileError when the file cannot be read.
std::optional<MovieAtomMark> MarkOfMovieAtom(const MovieBytes& file);

// The file's movie (FirstMovieAtom), marked where it was read. Refuses
// (MovieFileError) a file without one, or one whose structure, tables or
// times do not hold together. `folder` resolves relative data references.
std::unique_ptr<MovieData> ReadMovie(std::shared_ptr<const MovieBytes> file, const std::string& folder);

// The path a data reference names, or empty when it names none this layer
// can open ('alis' records carrying a POSIX or an absolute path, 'url '
// holding a file URL or a path).
std::string DataReferencePath(OSType type, const std::vector<uint8_t>& data, const std::string& folder);

}  // namespace quicktime
