/*
 * Pure string helpers that split and join slash-separated paths. Each first drops trailing slashes
 * through trimmed(), and the two extension helpers share extensionDot() so that they agree on
 * which dot counts.
 */
#include "foundation/paths.h"

namespace fnd {
namespace {

// The path without trailing slashes; "/" stays "/".
std::string trimmed(const std::string& path) {
    const auto last = path.find_last_not_of('/');
    // The path is only slashes, or nothing: "///" becomes "/", and "" stays "".
    if (last == std::string::npos) return path.empty() ? path : "/";
    return path.substr(0, last + 1);
}

// Where the extension's dot is in a trimmed path, or npos. A dot that starts
// the last component, or ends it, makes no extension.
size_t extensionDot(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    // dot <= start also rejects a dot in an earlier component: in "/a.b/c" the dot is at 2 and
    // start is 5.
    if (dot == std::string::npos || dot <= start || dot + 1 == path.size()) return std::string::npos;
    return dot;
}

}  // namespace

std::string lastPathComponent(const std::string& path) {
    const std::string t = trimmed(path);
    if (t == "/") return t;
    const auto slash = t.find_last_of('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

std::string pathExtension(const std::string& path) {
    const std::string t = trimmed(path);
    const auto dot = extensionDot(t);
    return dot == std::string::npos ? std::string() : t.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
    const std::string t = trimmed(path);
    const auto dot = extensionDot(t);
    return dot == std::string::npos ? t : t.substr(0, dot);
}

std::string appendingPathComponent(const std::string& path, const std::string& component) {
    // Leading slashes of the component are dropped, so "/" + "/b" gives "/b" rather than "//b".
    // When one side is empty, the other side is returned alone.
    const auto first = component.find_first_not_of('/');
    const std::string tail = first == std::string::npos ? std::string() : component.substr(first);
    const std::string head = trimmed(path);
    if (head.empty()) return tail;
    if (tail.empty()) return head;
    return head == "/" ? head + tail : head + "/" + tail;
}

std::string appendingPathExtension(const std::string& path, const std::string& extension) {
    const std::string t = trimmed(path);
    // Trailing slashes go first: "/a/b/" + "c" gives "/a/b.c".
    return extension.empty() ? t : t + "." + extension;
}

}  // namespace fnd
