#include "foundation/plistlimits.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace plist {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr size_t kTrailerSize = 32;

bool refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

uint64_t loadBigEndian(const uint8_t* p, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// Element nesting of an XML list, read by XML's own rules: a processing
// instruction ends at the first "?>", a comment at "-->", a CDATA section at
// "]]>", a tag at the first ">" outside quotes. A property list needs no
// declarations of its own (an internal subset is where entities are made),
// no "<" inside a tag and no zero byte, which XML has no character for; so
// nothing can hide an element from this count that the parser would see.
bool xmlWithinLimits(std::string_view text, std::string* error) {
    if (text.find('\0') != std::string_view::npos) return refuse(error, "holds a zero byte");
    size_t depth = 0;
    size_t pos = 0;
    const auto skipPast = [&](std::string_view end) {
        const auto found = text.find(end, pos);
        if (found == std::string_view::npos) return false;
        pos = found + end.size();
        return true;
    };
    // From the "<" of a tag or a document type to just past its ">".
    const auto skipTag = [&](bool isDocumentType) {
        char quote = 0;
        for (++pos; pos < text.size(); ++pos) {
            const char c = text[pos];
            if (c == '<' || (isDocumentType && c == '[' && !quote)) return false;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++pos;
                return true;
            }
        }
        return false;
    };
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        bool ended = true;
        if (rest.starts_with("<!--")) {
            pos += 4;
            ended = skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            ended = skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            pos += 2;
            ended = skipPast("?>");
        } else if (rest.starts_with("<!DOCTYPE")) {
            ended = skipTag(true);
        } else if (rest.starts_with("<!")) {
            return refuse(error, "holds declarations");
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            ended = skipTag(false);
        } else {
            ended = skipTag(false);
            const bool selfClosing = ended && text[pos - 2] == '/';
            // The plist element and a value inside the innermost container
            // come on top of the containers themselves.
            if (!selfClosing && ++depth > kMaxNesting + 2) return refuse(error, "nested too deeply");
        }
        if (!ended) return refuse(error, "not a property list");
    }
    return true;
}

// The layout of a binary list, from its trailer.
struct BinaryLayout {
    size_t offsetSize;
    size_t refSize;
    uint64_t objectCount;
    uint64_t topObject;
    uint64_t tableOffset;
};

std::optional<BinaryLayout> binaryLayout(std::span<const uint8_t> bytes) {
    if (bytes.size() < kBinaryMagic.size() + kTrailerSize) return std::nullopt;
    const uint8_t* t = bytes.data() + bytes.size() - kTrailerSize;
    BinaryLayout layout{t[6], t[7], loadBigEndian(t + 8, 8), loadBigEndian(t + 16, 8), loadBigEndian(t + 24, 8)};
    const uint64_t objectsEnd = bytes.size() - kTrailerSize;
    if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.refSize < 1 || layout.refSize > 8 ||
        layout.objectCount == 0 || layout.topObject >= layout.objectCount ||
        layout.tableOffset < kBinaryMagic.size() || layout.tableOffset > objectsEnd ||
        layout.objectCount > (objectsEnd - layout.tableOffset) / layout.offsetSize) {
        return std::nullopt;
    }
    return layout;
}

// What reading one object makes: the objects it refers to (a container's),
// the bytes of its own text or data, and whether that text holds a zero
// character. nullopt when the object does not fit in the file.
struct ObjectFacts {
    std::vector<uint64_t> children;
    uint64_t bytes = 0;
    bool zeroText = false;
};

std::optional<ObjectFacts> objectAt(std::span<const uint8_t> bytes, const BinaryLayout& layout, uint64_t object) {
    const uint64_t offset =
        loadBigEndian(bytes.data() + layout.tableOffset + object * layout.offsetSize, layout.offsetSize);
    const uint64_t end = layout.tableOffset;
    if (offset < kBinaryMagic.size() || offset >= end) return std::nullopt;
    const uint8_t marker = bytes[offset];
    const uint8_t type = marker >> 4;
    enum : uint8_t { kData = 0x4, kAscii = 0x5, kUtf16 = 0x6, kArray = 0xA, kSet = 0xC, kDict = 0xD };
    if (type != kData && type != kAscii && type != kUtf16 && type != kArray && type != kSet && type != kDict) {
        return ObjectFacts{};
    }

    uint64_t count = marker & 0x0F;
    uint64_t start = offset + 1;
    if (count == 0x0F) {
        // The count follows as an integer object of 1, 2, 4 or 8 bytes.
        if (start >= end || (bytes[start] >> 4) != 0x1 || (bytes[start] & 0x0F) > 3) return std::nullopt;
        const size_t width = size_t{1} << (bytes[start] & 0x0F);
        if (width > end - start - 1) return std::nullopt;
        count = loadBigEndian(bytes.data() + start + 1, width);
        start += 1 + width;
    }
    const uint64_t room = end - std::min(start, end);
    const uint8_t* body = bytes.data() + start;
    ObjectFacts facts;
    switch (type) {
    case kData:
    case kAscii:
        if (count > room) return std::nullopt;
        facts.bytes = count;
        facts.zeroText = type == kAscii && std::find(body, body + count, 0) != body + count;
        return facts;
    case kUtf16:
        if (count > room / 2) return std::nullopt;
        facts.bytes = count * 3;   // at most three bytes of UTF-8 for each unit
        for (uint64_t i = 0; i < count && !facts.zeroText; ++i) facts.zeroText = (body[2 * i] | body[2 * i + 1]) == 0;
        return facts;
    default:
        break;
    }
    const bool isDict = type == kDict;
    const uint64_t refCount = isDict ? count * 2 : count;
    if ((isDict && count > UINT64_MAX / 2) || refCount > room / layout.refSize) return std::nullopt;
    facts.children.resize(refCount);
    for (uint64_t i = 0; i < refCount; ++i) {
        facts.children[i] = loadBigEndian(body + i * layout.refSize, layout.refSize);
        if (facts.children[i] >= layout.objectCount) return std::nullopt;
    }
    return facts;
}

// Walks the object graph from the top without recursing, finding for each
// object its height and how many values and bytes reading it makes. A list
// this walk cannot follow is refused, not left for the parser to judge.
bool binaryWithinLimits(std::span<const uint8_t> bytes, std::string* error) {
    const auto layout = binaryLayout(bytes);
    if (!layout) return refuse(error, "not a property list");

    enum class State : uint8_t { Unseen, Open, Done };
    struct Measure {
        State state = State::Unseen;
        uint32_t height = 0;
        uint64_t values = 0;
        uint64_t bytes = 0;
    };
    std::vector<Measure> measures(layout->objectCount);
    struct Frame {
        uint64_t object;
        ObjectFacts facts;
        size_t next = 0;
    };
    std::vector<Frame> path;

    // Nothing, or why the object is refused.
    const auto open = [&](uint64_t object) -> const char* {
        auto facts = objectAt(bytes, *layout, object);
        if (!facts) return "not a property list";
        if (facts->zeroText) return "holds a zero character in a text";
        measures[object].state = State::Open;
        path.push_back({object, std::move(*facts)});
        return nullptr;
    };
    if (const char* why = open(layout->topObject)) return refuse(error, why);
    while (!path.empty()) {
        Frame& frame = path.back();
        const auto& children = frame.facts.children;
        if (frame.next < children.size()) {
            const uint64_t child = children[frame.next++];
            if (measures[child].state == State::Open) return refuse(error, "refers to itself");
            if (measures[child].state == State::Unseen) {
                if (path.size() > kMaxNesting) return refuse(error, "nested too deeply");
                if (const char* why = open(child)) return refuse(error, why);
            }
            continue;
        }
        Measure& m = measures[frame.object];
        m.values = 1;
        m.bytes = frame.facts.bytes;
        for (const uint64_t child : children) {
            m.height = std::max(m.height, measures[child].height + 1);
            m.values = std::min(m.values + measures[child].values, kMaxValues + 1);
            m.bytes = std::min(m.bytes + measures[child].bytes, kMaxBytes + 1);
        }
        if (m.height > kMaxNesting) return refuse(error, "nested too deeply");
        if (m.values > kMaxValues) return refuse(error, "too many values");
        if (m.bytes > kMaxBytes) return refuse(error, "too large");
        m.state = State::Done;
        path.pop_back();
    }
    return true;
}

}  // namespace

bool withinReaderLimits(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() > kMaxBytes) return refuse(error, "too large");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with(kBinaryMagic)) return binaryWithinLimits(bytes, error);
    return xmlWithinLimits(text, error);
}

}  // namespace plist
