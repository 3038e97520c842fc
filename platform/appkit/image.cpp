/*
 * Builds Image objects from bitmaps decoded by readBitmapFile, either from a path the caller gives
 * or by name inside the folder resourceDirectory picks. An image from a file is named after the
 * file's stem; one found by name keeps the name it was asked for.
 */
#include "appkit/image.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace appkit {

Image::Image(Bitmap bitmap, std::string name) : bitmap_(std::move(bitmap)), name_(std::move(name)) {}

std::string resourceDirectory() {
    // An empty TARN_RESOURCES counts as unset. If the executable's link cannot be read, the folder
    // beside it is never tried and the built-in source path is used.
    if (const char* dir = std::getenv("TARN_RESOURCES"); dir && *dir) return dir;
    std::error_code ec;
    const auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "resources";
    if (!ec && std::filesystem::is_directory(beside, ec)) return beside.string();
    return TARN_SOURCE_RESOURCES_DIR;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    auto bitmap = readBitmapFile(path);
    if (!bitmap) return nullptr;
    return std::make_shared<Image>(std::move(*bitmap), std::filesystem::path(path).stem().string());
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    // Names come from the programs, not from users, but a name must still
    // not reach outside the resources folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    const std::filesystem::path dir = resourceDirectory();
    std::error_code ec;
    // The bare name is tried first, then the name with each readable extension in turn. The first
    // regular file that decodes wins, so a file that fails to decode falls through to the next
    // candidate.
    std::vector<std::filesystem::path> candidates{dir / name};
    for (const std::string& type : readableTypes()) candidates.push_back(dir / (name + "." + type));
    for (const auto& candidate : candidates) {
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        if (auto bitmap = readBitmapFile(candidate.string())) return std::make_shared<Image>(std::move(*bitmap), name);
    }
    return nullptr;
}

}  // namespace appkit
