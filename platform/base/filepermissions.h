// The access permissions a file is opened with, as the File Manager's fork
// calls and the movie layer's OpenMovieFile both take them.
#pragma once

#include <cstdint>

constexpr int8_t fsRdPerm = 1;
constexpr int8_t fsWrPerm = 2;
constexpr int8_t fsRdWrPerm = 3;
