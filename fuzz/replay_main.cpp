// Stands in for libFuzzer's driver where the compiler has none: runs the
// target on every file named on the command line (every file in a named
// folder, such as the target's seeds), then on -runs=N inputs made from a
// fixed seed, so a run is repeatable. Most of those are the files mutated
// (bits flipped, bytes changed, inserted, dropped, repeated, two files
// spliced), so the runs start where the known faults are; the rest are
// random bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files an argument names: itself, or a folder's files in name order.
std::vector<std::filesystem::path> filesOf(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return {path};
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// In a buffer of exactly the input's size, as libFuzzer passes it, so that
// a sanitizer sees any read past the end.
void runExact(const Bytes& bytes) {
    const auto exact = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
}

class Mutator {
public:
    explicit Mutator(std::mt19937& rng) : rng_(rng) {}

    Bytes randomBytes() {
        // Mostly short inputs, now and then a long one.
        Bytes bytes(below(16) == 0 ? below(65536) : below(512));
        for (auto& b : bytes) b = byte();
        return bytes;
    }

    Bytes mutate(Bytes bytes, const std::vector<Bytes>& seeds) {
        const size_t steps = 1 + below(8);
        for (size_t step = 0; step < steps; ++step) {
            const size_t at = bytes.empty() ? 0 : below(bytes.size());
            switch (below(6)) {
            case 0:
                if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << below(8));
                break;
            case 1:
                if (!bytes.empty()) bytes[at] = interesting();
                break;
            case 2:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 1 + below(8), byte());
                break;
            case 3:
                if (!bytes.empty()) {
                    const size_t count = std::min(bytes.size() - at, 1 + below(16));
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
                }
                break;
            case 4:
                if (!bytes.empty()) {
                    const size_t count = std::min(bytes.size() - at, 1 + below(64));
                    const Bytes piece(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
                    const size_t to = below(bytes.size() + 1);
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(to), piece.begin(), piece.end());
                }
                break;
            default: {
                // The front of this input with the back of another.
                const Bytes& other = seeds[below(seeds.size())];
                const size_t from = other.empty() ? 0 : below(other.size());
                bytes.resize(at);
                bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                break;
            }
            }
        }
        return bytes;
    }

private:
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }
    uint8_t byte() { return static_cast<uint8_t>(rng_()); }
    // Bytes that sit at the edges of counts, lengths and markers.
    uint8_t interesting() {
        constexpr uint8_t kValues[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0xFE, 0xFF};
        return below(2) ? kValues[below(std::size(kValues))] : byte();
    }

    std::mt19937& rng_;
};

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::strtol(argv[i] + 6, nullptr, 10);
            continue;
        }
        for (const auto& file : filesOf(argv[i])) {
            seeds.push_back(readBytes(file));
            runExact(seeds.back());
        }
    }
    std::mt19937 rng(12345);
    Mutator mutator(rng);
    for (long run = 0; run < runs; ++run) {
        const Bytes bytes =
            seeds.empty() || run % 4 == 3 ? mutator.randomBytes() : mutator.mutate(seeds[rng() % seeds.size()], seeds);
        runExact(bytes);
    }
    std::printf("%zu files replayed, %ld inputs run\n", seeds.size(), runs);
    return 0;
}
