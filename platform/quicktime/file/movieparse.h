// Reading a movie file into the movie model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quicktime/model/moviemodel.h"

namespace quicktime {

// The tables of a day of 60 fps video and its sound, every sample listed,
// take some tens of MB: a larger 'moov' is no movie's.
constexpr uint64_t kMostMovieAtomBytes = 128 << 20;

// The file's movie: the last complete top-level 'moov' (a save in place
// appends a new one before it frees the old). Refuses (MovieFileError) a
// file without one, or one whose structure, tables or times do not hold
// together. `folder` resolves relative data references.
std::unique_ptr<MovieData> ReadMovie(std::shared_ptr<const MovieBytes> file, const std::string& folder);

// The path a data reference names, or empty when it names none this layer
// can open ('alis' records carrying a POSIX or an absolute path, 'url '
// holding a file URL or a path).
std::string DataReferencePath(OSType type, const std::vector<uint8_t>& data, const std::string& folder);

}  // namespace quicktime
