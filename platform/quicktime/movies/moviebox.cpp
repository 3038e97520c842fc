// The movie box through the movie's matrix, which is stored as nine
// big-endian words: a b u / c d v / x y w, the first two columns 16.16.
#include <algorithm>

#include "base/byteorder.h"
#include "quicktime/movies/moviecalls.h"

using namespace quicktime;

namespace {

struct Matrix {
    int64_t a = fixed1, d = fixed1, x = 0, y = 0;
};

Matrix ScaleAndOffset(const MovieData& movie) {
    const uint8_t* m = movie.matrix.data();
    Matrix matrix;
    const auto a = static_cast<int32_t>(load_be32(m)), d = static_cast<int32_t>(load_be32(m + 16));
    // An all-zero scale is a matrix never set: identity.
    if (a != 0 || d != 0) {
        matrix.a = a;
        matrix.d = d;
    }
    matrix.x = static_cast<int32_t>(load_be32(m + 24));
    matrix.y = static_cast<int32_t>(load_be32(m + 28));
    return matrix;
}

// The largest track size, 16.16.
void NaturalSize(const MovieData& movie, int64_t* width, int64_t* height) {
    *width = *height = 0;
    for (const auto& track : movie.tracks) {
        *width = std::max<int64_t>(*width, track->width);
        *height = std::max<int64_t>(*height, track->height);
    }
}

int16_t Pixels(int64_t fixed) {
    return static_cast<int16_t>(std::clamp<int64_t>((fixed + 0x8000) >> 16, INT16_MIN, INT16_MAX));
}

}  // namespace

void GetMovieBox(Movie theMovie, Rect* boxRect) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie || !boxRect) return;
    const Matrix m = ScaleAndOffset(*movie);
    int64_t width = 0, height = 0;
    NaturalSize(*movie, &width, &height);
    *boxRect = Rect{Pixels(m.y), Pixels(m.x), Pixels(m.y + height * m.d / fixed1), Pixels(m.x + width * m.a / fixed1)};
    SetMoviesError(noErr);
}

void SetMovieBox(Movie theMovie, const Rect* boxRect) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return;
    if (!boxRect || boxRect->right < boxRect->left || boxRect->bottom < boxRect->top) {
        SetMoviesError(paramErr);
        return;
    }
    int64_t width = 0, height = 0;
    NaturalSize(*movie, &width, &height);
    // Without a size to scale, the box only moves the movie.
    const int64_t a = width > 0 ? (int64_t{boxRect->right - boxRect->left} << 32) / width : fixed1;
    const int64_t d = height > 0 ? (int64_t{boxRect->bottom - boxRect->top} << 32) / height : fixed1;
    uint8_t* m = movie->matrix.data();
    std::fill(movie->matrix.begin(), movie->matrix.end(), 0);
    store_be32(m, static_cast<uint32_t>(std::min<int64_t>(a, INT32_MAX)));
    store_be32(m + 16, static_cast<uint32_t>(std::min<int64_t>(d, INT32_MAX)));
    store_be32(m + 24, static_cast<uint32_t>(int32_t{boxRect->left} * fixed1));
    store_be32(m + 28, static_cast<uint32_t>(int32_t{boxRect->top} * fixed1));
    store_be32(m + 32, 0x40000000);  // w, 2.30
    SetMoviesError(noErr);
}
