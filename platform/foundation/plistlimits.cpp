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

// Element nesting of an XML list; comments, CDATA sections, processing
// instructions and the document type hold no elements.
bool xmlWithinLimits(std::string_view text, std::string* error) {
    size_t depth = 0;
    size_t pos = 0;
    const auto skipPast = [&](std::string_view end) {
        const auto found = text.find(end, pos);
        pos = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipPast(">");
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            skipPast(">");
            const bool selfClosing = pos >= 2 && text[pos - 1] == '>' && text[pos - 2] == '/';
            // The plist element and a value inside the innermost container
            // come on top of the containers themselves.
            if (!selfClosing && ++depth > kMaxNesting + 2) return refuse(error, "nested too deeply");
        }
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

// The objects a container refers to; empty for any other object, and
// nullopt when the object does not fit in the file.
std::optional<std::vector<uint64_t>> childrenOf(std::span<const uint8_t> bytes, const BinaryLayout& layout,
                                                uint64_t object) {
    const uint64_t offset =
        loadBigEndian(bytes.data() + layout.tableOffset + object * layout.offsetSize, layout.offsetSize);
    const uint64_t end = layout.tableOffset;
    if (offset < kBinaryMagic.size() || offset >= end) return std::nullopt;
    const uint8_t marker = bytes[offset];
    const uint8_t type = marker >> 4;
    const bool isDict = type == 0xD;
    if (type != 0xA && type != 0xC && !isDict) return std::vector<uint64_t>{};

    uint64_t count = marker & 0x0F;
    uint64_t refs = offset + 1;
    if (count == 0x0F) {
        // The count follows as an integer object of 1, 2, 4 or 8 bytes.
        if (refs >= end || (bytes[refs] >> 4) != 0x1 || (bytes[refs] & 0x0F) > 3) return std::nullopt;
        const size_t width = size_t{1} << (bytes[refs] & 0x0F);
        if (width > end - refs - 1) return std::nullopt;
        count = loadBigEndian(bytes.data() + refs + 1, width);
        refs += 1 + width;
    }
    const uint64_t refCount = isDict ? count * 2 : count;
    if ((isDict && count > UINT64_MAX / 2) || refCount > (end - std::min(refs, end)) / layout.refSize) {
        return std::nullopt;
    }
    std::vector<uint64_t> children(refCount);
    for (uint64_t i = 0; i < refCount; ++i) {
        children[i] = loadBigEndian(bytes.data() + refs + i * layout.refSize, layout.refSize);
        if (children[i] >= layout.objectCount) return std::nullopt;
    }
    return children;
}

// Walks the object graph from the top without recursing, finding for each
// object its height and how many values reading it makes.
bool binaryWithinLimits(std::span<const uint8_t> bytes, std::string* error) {
    const auto layout = binaryLayout(bytes);
    if (!layout) return true;   // the parser refuses it

    enum class State : uint8_t { Unseen, Open, Done };
    struct Measure {
        State state = State::Unseen;
        uint32_t height = 0;
        uint64_t values = 0;
    };
    std::vector<Measure> measures(layout->objectCount);
    struct Frame {
        uint64_t object;
        std::vector<uint64_t> children;
        size_t next = 0;
    };
    std::vector<Frame> path;

    const auto open = [&](uint64_t object) {
        auto children = childrenOf(bytes, *layout, object);
        if (!children) return false;
        measures[object].state = State::Open;
        path.push_back({object, std::move(*children)});
        return true;
    };
    if (!open(layout->topObject)) return true;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next < frame.children.size()) {
            const uint64_t child = frame.children[frame.next++];
            if (measures[child].state == State::Open) return refuse(error, "refers to itself");
            if (measures[child].state == State::Unseen) {
                if (path.size() > kMaxNesting) return refuse(error, "nested too deeply");
                if (!open(child)) return true;
            }
            continue;
        }
        Measure& m = measures[frame.object];
        m.values = 1;
        for (const uint64_t child : frame.children) {
            m.height = std::max(m.height, measures[child].height + 1);
            m.values = std::min(m.values + measures[child].values, kMaxValues + 1);
        }
        if (m.height > kMaxNesting) return refuse(error, "nested too deeply");
        if (m.values > kMaxValues) return refuse(error, "too many values");
        m.state = State::Done;
        path.pop_back();
    }
    return true;
}

}  // namespace

bool withinReaderLimits(std::span<const uint8_t> bytes, std::string* error) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with(kBinaryMagic)) return binaryWithinLimits(bytes, error);
    return xmlWithinLimits(text, error);
}

}  // namespace plist
