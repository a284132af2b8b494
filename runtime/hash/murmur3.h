// MurmurHash3, x86 32-bit variant, and its finaliser: the key hash of every hash table.
// Hashes live only in the tables of one process, never saved, so the process-wide seed may
// be any fixed value.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::murmur3 {

constexpr std::uint32_t rotl(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

constexpr std::uint32_t scramble(std::uint32_t k) { return rotl(k * 0xCC9E2D51u, 15) * 0x1B873593u; }

// One whole 32-bit block mixed into the running hash.
constexpr std::uint32_t mix_block(std::uint32_t h, std::uint32_t k) { return rotl(h ^ scramble(k), 13) * 5 + 0xE6546B64u; }

std::uint32_t hash(const void* data, std::size_t length, std::uint32_t seed);
// The hash of the same bytes with "A"-"Z" lowered, read in place.
std::uint32_t hash_ascii_lowered(const void* data, std::size_t length, std::uint32_t seed);

// The 32-bit finaliser: spreads every input bit over the whole word.
constexpr std::uint32_t fmix32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// The hash of whole blocks given one at a time (code points read from text of any unit
// width): `hash` over the blocks as little-endian bytes, without gathering them.
class Blocks {
public:
    explicit constexpr Blocks(std::uint32_t seed) : h_(seed) {}
    constexpr void add(std::uint32_t block) {
        h_ = mix_block(h_, block);
        ++count_;
    }
    constexpr std::uint32_t result() const { return fmix32(h_ ^ static_cast<std::uint32_t>(count_ * 4)); }

private:
    std::uint32_t h_;
    std::size_t count_ = 0;
};

}  // namespace zel::murmur3
