/*
 * Converts PropertyValue alternatives to and from int, double, float and text, with an answer for
 * every input. Numbers out of range saturate, and text is read only as far as its leading number
 * after blanks; text with no number reads as zero.
 */
#include "appkit/propertyvalue.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

namespace appkit {

namespace {

// The six blanks of the C locale, tested directly so the reading does not depend on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

// NaN gives 0; values beyond int saturate; others are truncated toward zero.
int clampToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

template <typename T>
std::string shortestText(T value) {
    // to_chars without a format writes the shortest text that reads back as the same value, so 0.1
    // gives "0.1"; 64 characters hold any double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool PropertyValue::isNumber() const {
    return std::holds_alternative<int64_t>(*this) || std::holds_alternative<double>(*this) ||
           std::holds_alternative<float>(*this) || std::holds_alternative<bool>(*this);
}

int intFromString(std::string_view text) {
    text = skipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Saturates, as the platform's reading does, instead of wrapping.
    long long magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at INT_MAX + 1 lets "-2147483648" read exactly INT_MIN, while "99999999999"
        // stops growing and reads as INT_MAX.
        magnitude = std::min(magnitude * 10 + (c - '0'), (long long)INT_MAX + 1);
    }
    // The largest magnitude, INT_MAX + 1, negates to INT_MIN, which fits.
    if (negative) return int(-magnitude);
    return int(std::min(magnitude, (long long)INT_MAX));
}

double doubleFromString(std::string_view text) {
    text = skipBlanks(text);
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    size_t end = 0;
    const auto digits = [&] {
        const size_t start = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        return end > start;
    };
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    // The sign is left out of the digits handed to from_chars and applied at the end, since
    // from_chars refuses a leading '+'.
    const size_t numberStart = end;
    bool any = digits();
    if (end < text.size() && text[end] == '.') {
        ++end;
        any = digits() || any;
    }
    // Text with no digit before or after the point, such as "-" or ".", reads as 0.
    if (!any) return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        const size_t mark = end++;
        if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
        // An exponent without digits, as in "2e" or "2e+", is dropped, leaving "2".
        if (!digits()) end = mark;
    }
    // any was true, so text is not empty here.
    const bool negative = text[0] == '-';
    double value = 0;
    const auto result = std::from_chars(text.data() + numberStart, text.data() + end, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        const bool tiny = std::abs(value) < 1;
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

int intValue(const PropertyValue& value) {
    // 64-bit integers saturate to the int range.
    if (const auto* i = std::get_if<int64_t>(&value)) return int(std::clamp<int64_t>(*i, INT_MIN, INT_MAX));
    if (const auto* d = std::get_if<double>(&value)) return clampToInt(*d);
    if (const auto* f = std::get_if<float>(&value)) return clampToInt(*f);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&value)) return intFromString(*s);
    return 0;
}

double doubleValue(const PropertyValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return double(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* f = std::get_if<float>(&value)) return *f;
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&value)) return doubleFromString(*s);
    return 0;
}

float floatValue(const PropertyValue& value) {
    // A float is returned as it is, without the trip through double.
    if (const auto* f = std::get_if<float>(&value)) return *f;
    const double d = doubleValue(value);
    // Beyond the float range the platform answers infinity; the conversion alone would be undefined.
    if (d > double(FLT_MAX)) return HUGE_VALF;
    if (d < -double(FLT_MAX)) return -HUGE_VALF;
    return float(d);
}

std::string stringValue(const PropertyValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    // Integers are written in decimal, and booleans as "1" and "0", so the text reads back to the
    // same number through intValue.
    if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) return shortestText(*d);
    if (const auto* f = std::get_if<float>(&value)) return shortestText(*f);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "1" : "0";
    // Any other alternative gives empty text.
    return {};
}

bool answersIntValue(const PropertyValue& value) {
    // Every string counts, even one without digits, since intFromString reads it as 0.
    return value.isNumber() || std::holds_alternative<std::string>(value);
}

const PropertyValue* find(const PropertyDict& dict, std::string_view key) {
    const auto it = dict.find(key);
    // Null when the key is absent.
    return it == dict.end() ? nullptr : &it->second;
}

}  // namespace appkit
