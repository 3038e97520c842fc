// Property-list values and files. Files are read in the XML or the binary
// form and always written as XML; a write replaces the file atomically, so a
// reader sees the old file or the new one, never a torn one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace plist {

struct Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;

// A point in time as the files hold it: whole seconds survive the XML form,
// fractions only the binary one.
struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// Integers are signed 64-bit, as libplist keeps them; numbers the callers
// store as 32-bit or float are widened. Dates outside the years 1933 to 2069
// (what the files' 32-bit seconds since 2001 hold) are clamped when written.
struct Value : std::variant<int64_t, double, bool, std::string, Data, Date, Array, Dict> {
    using variant::variant;
    Value(const char* text) : variant(std::string(text)) {}
};

// Number reads as the old platform's number objects answer them: an integer
// only from an integer, a double from any number; nullopt otherwise.
std::optional<int64_t> integerValue(const Value& value);
std::optional<double> numberValue(const Value& value);

// Parses an XML or binary property list; nullopt (and a reason) when the
// bytes are not one.
std::optional<Value> parse(std::span<const uint8_t> bytes, std::string* error = nullptr);

// Reads a file whose top level must be a dictionary. nullopt (and a reason)
// when it is missing, unreadable, malformed or not a dictionary. readDictAt()
// takes the path relative to an open folder.
std::optional<Dict> readDict(const std::string& path, std::string* error = nullptr);
std::optional<Dict> readDictAt(int folder, const std::string& path, std::string* error = nullptr);

// The XML form of a value; nullopt when a text holds a zero byte, which the
// form cannot carry.
std::optional<std::string> toXml(const Value& value);

// Writes the dictionary as XML through a temporary file in the same folder,
// flushed and renamed over the target. False (nothing written) when the
// dictionary has no XML form or the write fails, with the reason in error;
// any old file stays intact. writeAtomicallyAt() writes the entry name of an
// open folder.
bool writeAtomically(const std::string& path, const Dict& dict);
bool writeAtomicallyAt(int folder, const std::string& name, const Dict& dict, std::string* error = nullptr);

}  // namespace plist
