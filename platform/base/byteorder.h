// Loads and stores of stored words in a stated byte order. Stored layouts
// (frame buffers, LUT windows, files, atoms, extensions) go through these,
// never through a cast of a byte pointer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The compiler builtins reverse the byte order of a word; overload resolution picks the width from
// the argument type, so each ToOrder instantiation swaps exactly sizeof(T) bytes.
constexpr uint16_t ByteSwap(uint16_t v) { return __builtin_bswap16(v); }
constexpr uint32_t ByteSwap(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t ByteSwap(uint64_t v) { return __builtin_bswap64(v); }

// Returns the value unchanged when the requested order is the host's, otherwise byte-swapped. A
// swap undone by another swap gives the value back, so the same conversion serves in both
// directions: host to stored and stored to host.
template <typename T, std::endian Order>
constexpr T ToOrder(T value) {
    if constexpr (Order == std::endian::native) {
        return value;
    } else {
        return ByteSwap(value);
    }
}

// Copying through memcpy reads the bytes at any alignment without breaking aliasing rules. For
// example, bytes 12 34 read big-endian give 0x1234 on any host.
template <typename T, std::endian Order>
inline T LoadOrdered(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return ToOrder<T, Order>(value);
}

// The value is brought into the stored order first, then copied out byte for byte, so the pointer
// needs no alignment.
template <typename T, std::endian Order>
inline void StoreOrdered(void* p, T value) {
    value = ToOrder<T, Order>(value);
    std::memcpy(p, &value, sizeof value);
}

inline uint16_t load_le16(const void* p) { return LoadOrdered<uint16_t, std::endian::little>(p); }
inline uint32_t load_le32(const void* p) { return LoadOrdered<uint32_t, std::endian::little>(p); }
inline uint64_t load_le64(const void* p) { return LoadOrdered<uint64_t, std::endian::little>(p); }
inline uint16_t load_be16(const void* p) { return LoadOrdered<uint16_t, std::endian::big>(p); }
inline uint32_t load_be32(const void* p) { return LoadOrdered<uint32_t, std::endian::big>(p); }
inline uint64_t load_be64(const void* p) { return LoadOrdered<uint64_t, std::endian::big>(p); }

inline void store_le16(void* p, uint16_t v) { StoreOrdered<uint16_t, std::endian::little>(p, v); }
inline void store_le32(void* p, uint32_t v) { StoreOrdered<uint32_t, std::endian::little>(p, v); }
inline void store_le64(void* p, uint64_t v) { StoreOrdered<uint64_t, std::endian::little>(p, v); }
inline void store_be16(void* p, uint16_t v) { StoreOrdered<uint16_t, std::endian::big>(p, v); }
inline void store_be32(void* p, uint32_t v) { StoreOrdered<uint32_t, std::endian::big>(p, v); }
inline void store_be64(void* p, uint64_t v) { StoreOrdered<uint64_t, std::endian::big>(p, v); }

// Host values to and from big-endian, for whole words held in records.
constexpr uint16_t host_to_be16(uint16_t v) { return ToOrder<uint16_t, std::endian::big>(v); }
constexpr uint32_t host_to_be32(uint32_t v) { return ToOrder<uint32_t, std::endian::big>(v); }
// Same conversion as host_to_be16, because swapping is its own inverse.
constexpr uint16_t be16_to_host(uint16_t v) { return ToOrder<uint16_t, std::endian::big>(v); }
constexpr uint32_t be32_to_host(uint32_t v) { return ToOrder<uint32_t, std::endian::big>(v); }
