/*
 * Turns format numbers from the card into display names by indexing fixed tables. The video table
 * is filled once from sparse (number, name) pairs, so numbers without an entry stay empty strings.
 * Lookup returns a shared empty string for anything out of range, so every call yields a reference
 * that stays valid.
 */
#include "TarnControlPanel/rules/formatnames.h"

#include <array>

namespace {

// Built once at static initialisation by the lambda; the array is sized 68 so format 67 is the
// highest index.
const std::array<std::string, 68> kVideoFormatNames = [] {
    std::array<std::string, 68> names;
    const std::pair<int, const char*> named[] = {
        {0, "No Video"},       {1, "1080i25"},        {2, "1080i29.97"},     {3, "1080i30"},
        {4, "720p59.94"},      {5, "720p60"},         {6, "1080sf23.98"},    {7, "1080sf24"},
        {8, "1080p29.97"},     {9, "1080p30.00"},     {10, "1080p25"},       {11, "1080p23.98"},
        {12, "1080p24.00"},    {13, "2K1080p23.98"},  {14, "2K1080p24"},     {15, "2K1080sf23.98"},
        {16, "2K1080sf24"},    {17, "720p50"},        {18, "1080p50"},       {19, "1080p59.94"},
        {20, "1080p60"},       {32, "525i29.97"},     {33, "625i25"},        {64, "2K1556sf14.98"},
        {65, "2K1556sf15"},    {66, "2K1556sf23.98"}, {67, "2K1556sf24"},
    };
    // Slots not named here, such as 21 to 31 and 34 to 63, keep their default empty string.
    for (const auto& [format, name] : named) names[size_t(format)] = name;
    return names;
}();

// Indexed directly by frame-buffer format number; the 17th slot is deliberately blank.
const std::array<std::string, 17> kFrameBufferFormatNames = {
    "YUV-10b", "YUV-8b",   "ARGB",       "RGBA",   "RGB-10b", "YUY2",      "ABGR",      "RGB-10b",
    "YUV DPX-10b", "DVCProHD", "QRez", "DVCProHD50", "RGB-24", "BGR-24", "YCbCrA-10", "RGB-10b L", "",
};

const std::string kNoName;

template <size_t N>
const std::string& Lookup(const std::array<std::string, N>& names, int64_t value) {
    // The comparison is done in int64_t, so negative values and values of N or more both give
    // kNoName rather than indexing the array.
    return value >= 0 && value < int64_t(N) ? names[size_t(value)] : kNoName;
}

}  // namespace

const std::string& VideoFormatName(int64_t format) { return Lookup(kVideoFormatNames, format); }

const std::string& FrameBufferFormatName(int64_t format) { return Lookup(kFrameBufferFormatNames, format); }
