#include "runtime/hash/murmur3.h"

#include <cstring>

namespace zel::murmur3 {
namespace {

constexpr std::uint32_t same(std::uint32_t k) { return k; }

// The bytes "A"-"Z" of a little-endian block lowered, four at a time: a byte's low seven
// bits plus 0x3F carry into its top bit from "A" up, plus 0x25 from "[" up, and neither
// sum leaves its byte; a byte with its own top bit set is not a letter.
constexpr std::uint32_t ascii_lowered(std::uint32_t k) {
    constexpr std::uint32_t ones = 0x01010101u;
    const std::uint32_t low = k & 0x7F7F7F7Fu;
    const std::uint32_t from_a = low + 0x3F * ones;
    const std::uint32_t past_z = low + 0x25 * ones;
    const std::uint32_t upper = from_a & ~past_z & ~k & 0x80808080u;
    return k | upper >> 2;
}

// The hash of the bytes as `fold` turns each block and the tail's bytes: one algorithm for
// the plain and the lowered hash.
template <std::uint32_t (*fold)(std::uint32_t)>
std::uint32_t hash_folded(const void* data, std::size_t length, std::uint32_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t blocks = length / 4;
    std::uint32_t h = seed;

    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint32_t k;
        std::memcpy(&k, bytes + i * 4, 4);  // little-endian blocks, any alignment
        h = mix_block(h, fold(k));
    }

    const unsigned char* tail = bytes + blocks * 4;
    std::uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= std::uint32_t{tail[2]} << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t{tail[1]} << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= scramble(fold(k));
    }

    h ^= static_cast<std::uint32_t>(length);
    return fmix32(h);
}

}  // namespace

std::uint32_t hash(const void* data, std::size_t length, std::uint32_t seed) {
    return hash_folded<same>(data, length, seed);
}

std::uint32_t hash_ascii_lowered(const void* data, std::size_t length, std::uint32_t seed) {
    return hash_folded<ascii_lowered>(data, length, seed);
}

}  // namespace zel::murmur3
