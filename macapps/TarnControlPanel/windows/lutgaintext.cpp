/*
 * Parses a gain field's text. It trims spaces and tabs at both ends, drops one leading '+', which
 * from_chars would refuse, then requires from_chars to read the whole rest and the value to be
 * finite and within float range.
 */
#include "TarnControlPanel/windows/lutgaintext.h"

#include <cfloat>
#include <charconv>
#include <cmath>

std::optional<float> LUTGainFromText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // " +2.5 " gives 2.5f. For "1.5x" the parse stops before the x, and text empty after trimming
    // is refused.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) return std::nullopt;
    return float(value);
}
