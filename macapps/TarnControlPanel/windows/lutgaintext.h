// What the Custom LUT window's gain fields accept: the whole text a number
// (blanks round it allowed) that stays finite as a float. "nan", "inf",
// "1e40" and "1.5x" are refused, since a non-finite gain would give
// non-finite tables.
#pragma once

#include <optional>
#include <string_view>

std::optional<float> LUTGainFromText(std::string_view text);
