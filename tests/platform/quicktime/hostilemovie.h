// The movies that once broke a reader, kept among fuzz_movie's seeds; a test
// program that reads them names the seeds' folder as TARN_MOVIE_SEEDS_DIR.
#pragma once

#include <string>

#include "platform/quicktime/movietestsupport.h"

namespace movietest {

inline moviefixture::Bytes ReadHostileMovie(const std::string& name) {
    const moviefixture::Bytes bytes = ReadAll(std::string(TARN_MOVIE_SEEDS_DIR) + "/hostile-" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

}  // namespace movietest
