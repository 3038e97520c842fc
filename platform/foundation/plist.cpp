/*
 * Converts between libplist's node trees and the Value variant in both directions, and wraps
 * parsing and XML output in file reads and atomic writes. parse() checks the reader limits, lets
 * libplist build a tree and walks it with fromNode(), which rejects deep nesting and zero bytes in
 * texts. toNode() builds a tree the other way and yields an empty Node for any text it cannot
 * carry, so toXml() gives nullopt. Each libplist tree and malloc'd buffer is held by a unique_ptr,
 * which frees it on every early return.
 */
#include "foundation/plist.h"

#include <fcntl.h>
#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/files.h"
#include "foundation/plistlimits.h"

namespace plist {
namespace {

// Frees a libplist node together with the whole tree beneath it.
struct NodeFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

// libplist hands out malloc'd strings and buffers.
struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};
// Holds libplist's iterators, keys and XML output, which are released with free().
template <typename T>
using Malloced = std::unique_ptr<T, MallocFree>;

// The files count dates in seconds from 2001-01-01 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

bool hasZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

std::optional<Value> fromNode(plist_t node, size_t depth, std::string* error) {
    // Depth counts containers from the root at 0, so an item more than kMaxNesting levels down
    // fails the whole parse.
    if (depth > kMaxNesting) {
        if (error) *error = "nested too deeply";
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits and writes them signed.
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // Values above INT64_MAX come back negative: 2^64-1 reads as -1.
        return Value(static_cast<int64_t>(bits));
    }
    case PLIST_UID: {
        // Only keyed archives use these; the number is all they carry.
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value(static_cast<int64_t>(uid));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        // Read with its length: the copying getter asserts on a zero inside.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text) return Value(std::string());
        // Built with the length so that a zero byte inside is kept, and then found.
        std::string value(text, length);
        if (hasZeroByte(value)) {
            if (error) *error = "holds a zero character in a text";
            return std::nullopt;
        }
        return Value(std::move(value));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        return Value(bytes ? Data(bytes, bytes + length) : Data{});
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds since 2001 become seconds since 1970: sec 0 and usec 500000 give 978307200.5.
        return Value(Date{sec + usec / 1e6 + kSecondsFrom1970To2001});
    }
    case PLIST_ARRAY: {
        // Through the iterator: indexing walks the binary parser's arrays
        // from the start for every item.
        Array array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter rawIter = nullptr;
        plist_array_new_iter(node, &rawIter);
        Malloced<void> iter(rawIter);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter.get(), &item);
            if (!item) break;
            // Any failing item fails the whole array, and the item's reason is left in error.
            auto value = fromNode(item, depth + 1, error);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        // Keys come through the copying getter, which asserts on a zero
        // inside; withinReaderLimits() let no such key through.
        Dict dict;
        plist_dict_iter rawIter = nullptr;
        plist_dict_new_iter(node, &rawIter);
        Malloced<void> iter(rawIter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter.get(), &rawKey, &item);
            // Taken over before the end check, so the key is freed on every path out of the loop.
            Malloced<char> key(rawKey);
            if (!item) break;
            auto value = fromNode(item, depth + 1, error);
            if (!value) return std::nullopt;
            // A key repeated in the file keeps the value met last.
            dict.insert_or_assign(std::string(key ? key.get() : ""), std::move(*value));
        }
        return Value(std::move(dict));
    }
    default:
        if (error) *error = "unknown value type";
        return std::nullopt;
    }
}

// Saturates into what the file's 32-bit seconds hold; NaN is taken as 2001.
void dateParts(const Date& date, int32_t& sec, int32_t& usec) {
    double since2001 = date.secondsSince1970 - kSecondsFrom1970To2001;
    // This is true only for NaN, which compares unequal to itself.
    if (!(since2001 == since2001)) since2001 = 0;
    since2001 = std::clamp(since2001, double{INT32_MIN}, double{INT32_MAX});
    const double whole = std::floor(since2001);
    sec = static_cast<int32_t>(whole);
    // The fraction becomes microseconds, capped below a whole second. floor keeps it non-negative
    // for dates before 2001: -0.25 s gives sec -1 and usec 750000.
    usec = static_cast<int32_t>(std::min((since2001 - whole) * 1e6, 999999.0));
}

Node toNode(const Value& value) {
    struct Visitor {
        // Stored as the same 64 bits, so negative numbers round-trip through fromNode's signed
        // cast.
        Node operator()(int64_t n) const { return Node(plist_new_uint(static_cast<uint64_t>(n))); }
        Node operator()(double d) const { return Node(plist_new_real(d)); }
        Node operator()(bool b) const { return Node(plist_new_bool(b)); }
        Node operator()(const std::string& s) const {
            // An empty Node marks a text that c_str() would cut at the zero; every container above
            // passes it up.
            return hasZeroByte(s) ? Node() : Node(plist_new_string(s.c_str()));
        }
        Node operator()(const Data& d) const {
            return Node(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
        }
        Node operator()(const Date& d) const {
            int32_t sec = 0, usec = 0;
            dateParts(d, sec, usec);
            return Node(plist_new_date(sec, usec));
        }
        Node operator()(const Array& a) const {
            Node array(plist_new_array());
            for (const auto& item : a) {
                Node child = toNode(item);
                if (!child) return Node();
                // Once appended, the child belongs to the array, so it is released from its guard.
                plist_array_append_item(array.get(), child.release());
            }
            return array;
        }
        Node operator()(const Dict& d) const {
            Node dict(plist_new_dict());
            for (const auto& [key, item] : d) {
                if (hasZeroByte(key)) return Node();
                Node child = toNode(item);
                if (!child) return Node();
                plist_dict_set_item(dict.get(), key.c_str(), child.release());
            }
            return dict;
        }
    };
    // Cast to the variant base so that std::visit sees the std::variant itself.
    return std::visit(Visitor{}, static_cast<const Value::variant&>(value));
}

}  // namespace

std::optional<int64_t> integerValue(const Value& value) {
    if (const auto* n = std::get_if<int64_t>(&value)) return *n;
    return std::nullopt;
}

std::optional<double> numberValue(const Value& value) {
    // An integer widens to double, which can lose precision past 2^53.
    if (const auto* n = std::get_if<int64_t>(&value)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

std::optional<Value> parse(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        if (error) *error = "empty";
        return std::nullopt;
    }
    // Checked before libplist sees the bytes; on a rejection, the reason it set is kept.
    if (!withinReaderLimits(bytes, error)) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &raw);
    Node root(raw);
    // libplist leaves the root null when the bytes are in neither form.
    if (!root) {
        if (error) *error = "not a property list";
        return std::nullopt;
    }
    return fromNode(root.get(), 0, error);
}

std::optional<Dict> readDict(const std::string& path, std::string* error) {
    return readDictAt(AT_FDCWD, path, error);
}

std::optional<Dict> readDictAt(int folder, const std::string& path, std::string* error) {
    // kMaxBytes bounds the file before anything is read. AT_FDCWD, passed by readDict, makes a
    // relative path resolve against the working folder.
    const auto bytes = fnd::readFileAt(folder, path, kMaxBytes, error);
    if (!bytes) return std::nullopt;
    auto value = parse(*bytes, error);
    if (!value) return std::nullopt;
    // Moved out of the parsed value, which is then discarded.
    if (auto* dict = std::get_if<Dict>(&*value)) return std::move(*dict);
    if (error) *error = "not a dictionary";
    return std::nullopt;
}

std::optional<std::string> toXml(const Value& value) {
    const Node node = toNode(value);
    if (!node) return std::nullopt;
    char* raw = nullptr;
    uint32_t length = 0;
    // The XML text comes back malloc'd along with its length; a null buffer means libplist
    // produced nothing.
    plist_to_xml(node.get(), &raw, &length);
    Malloced<char> xml(raw);
    if (!xml) return std::nullopt;
    return std::string(xml.get(), length);
}

bool writeAtomically(const std::string& path, const Dict& dict) {
    const auto xml = toXml(Value(dict));
    return xml && fnd::writeFileAtomically(path, *xml);
}

bool writeAtomicallyAt(int folder, const std::string& name, const Dict& dict, std::string* error) {
    const auto xml = toXml(Value(dict));
    if (!xml) {
        if (error) *error = "a text holds a zero character";
        return false;
    }
    if (fnd::writeFileAtomicallyAt(folder, name, *xml)) return true;
    // errno is read straight after the failing write, before anything else can change it.
    if (error) *error = std::strerror(errno);
    return false;
}

}  // namespace plist
