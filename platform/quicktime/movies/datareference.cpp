// Data references: where a media's samples are, and reading them from there.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/file/movieparse.h"

namespace quicktime {

namespace {

// An alias record: a fixed part of 150 bytes, then tagged fields (a 16-bit
// tag, a 16-bit length, the bytes padded to an even length), ending at tag -1.
constexpr size_t kAliasFixedPart = 150;
constexpr int16_t kAliasAbsolutePath = 2;  // "Volume:folder:file"
constexpr int16_t kAliasPosixPath = 18;

std::string AliasPath(const std::vector<uint8_t>& record) {
    std::string absolute;
    size_t at = kAliasFixedPart;
    while (record.size() >= at + 4) {
        const auto tag = static_cast<int16_t>(load_be16(&record[at]));
        const size_t length = load_be16(&record[at + 2]);
        if (tag == -1 || record.size() - at - 4 < length) break;
        const std::string text(reinterpret_cast<const char*>(&record[at + 4]), length);
        if (tag == kAliasPosixPath) return text.empty() || text[0] == '/' ? text : "/" + text;
        if (tag == kAliasAbsolutePath) absolute = text;
        at += 4 + length + (length & 1);
    }
    // The volume name is the root: "Volume:folder:file" is /folder/file.
    const size_t colon = absolute.find(':');
    if (colon == std::string::npos || colon + 1 >= absolute.size()) return {};
    std::string path = "/" + absolute.substr(colon + 1);
    for (char& c : path) {
        if (c == ':') c = '/';
    }
    return path;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string UrlPath(const std::vector<uint8_t>& data, const std::string& folder) {
    const std::string text(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    if (text.empty()) return {};
    std::string path;
    if (text.rfind("file://", 0) == 0) {
        const size_t slash = text.find('/', 7);  // after "file://" and any host
        if (slash == std::string::npos) return {};
        const std::string host = text.substr(7, slash - 7);
        if (!host.empty() && host != "localhost") return {};
        for (size_t i = slash; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
                path += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
                i += 2;
            } else {
                path += text[i];
            }
        }
    } else if (text.find("://") != std::string::npos) {
        return {};  // not a file
    } else {
        path = text[0] == '/' || folder.empty() ? text : folder + "/" + text;
    }
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

}  // namespace

std::string DataReferencePath(OSType type, const std::vector<uint8_t>& data, const std::string& folder) {
    if (type == 'alis') return AliasPath(data);
    if (type == 'url ') return UrlPath(data, folder);
    return {};
}

std::shared_ptr<const MovieBytes> SampleSource(const MediaData& media, uint32_t index, OSErr* err) {
    const auto* description =
        reinterpret_cast<const SampleDescription*>(media.descriptions[media.samples.DescriptionOf(index) - 1].data());
    const DataReference& ref = media.dataReferences[static_cast<size_t>(description->dataRefIndex) - 1];
    std::shared_ptr<const MovieBytes> source;
    if (media.samples.IsAdded(index)) {
        source = media.added;
    } else if (ref.IsSelf()) {
        source = media.movieFile;
    } else if (!ref.path.empty()) {
        // Opened for each read: the file may come and go while the movie is open.
        source = FileBytes::Open(ref.path, err);
    }
    if (!source) {
        *err = couldNotResolveDataRef;
        return nullptr;
    }
    // Checked before anything is sized by it: an external file is not known until now.
    const uint64_t offset = media.samples.OffsetOf(index);
    if (offset > source->Size() || media.samples.SizeOf(index) > source->Size() - offset) {
        *err = eofErr;
        return nullptr;
    }
    *err = noErr;
    return source;
}

OSErr ReadSampleBytes(const MediaData& media, uint32_t index, void* into, uint32_t count) {
    OSErr err = noErr;
    const auto source = SampleSource(media, index, &err);
    if (!source) return err;
    return source->Read(media.samples.OffsetOf(index), into, std::min(count, media.samples.SizeOf(index)));
}

}  // namespace quicktime
