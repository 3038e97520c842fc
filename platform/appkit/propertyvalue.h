// The values the programs keep in dictionaries and hand to controls and
// formatters where the old platform passed objects: numbers, strings,
// colours, points, and arrays and dictionaries of them. The readers answer
// as the platform's objects answer intValue, doubleValue and stringValue.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "appkit/color.h"
#include "appkit/geometry.h"

namespace appkit {

struct PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDict = std::map<std::string, PropertyValue, std::less<>>;

// monostate stands for no object (nil). Numbers keep their kind, as the
// platform's number objects do: a float prints as a float.
struct PropertyValue : std::variant<std::monostate, int64_t, double, float, bool, std::string, Color, Point,
                                    PropertyArray, PropertyDict> {
    using variant::variant;
    PropertyValue(const char* text) : variant(std::string(text)) {}
    PropertyValue(int value) : variant(int64_t(value)) {}
    PropertyValue(unsigned value) : variant(int64_t(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    bool isNumber() const;
};

// Numbers answer their value (a double truncated towards zero and held to
// the int range, NaN as 0); strings answer the number at their start, after
// blanks, or 0; any other value answers 0.
int intValue(const PropertyValue& value);
double doubleValue(const PropertyValue& value);
float floatValue(const PropertyValue& value);
// Strings answer themselves, numbers their shortest usual text ("1", "0.5");
// other values answer the empty string.
std::string stringValue(const PropertyValue& value);
// Whether the value answers intValue at all: numbers and strings do.
bool answersIntValue(const PropertyValue& value);

// The platform's string-to-number readings, for text typed into fields.
int intFromString(std::string_view text);
double doubleFromString(std::string_view text);

// A dictionary's entry, or null when the key is absent.
const PropertyValue* find(const PropertyDict& dict, std::string_view key);

}  // namespace appkit
