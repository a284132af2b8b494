/*
 * Allocations, resizes and frees all work on one doubly linked list whose headers sit just before
 * the data handed out. New blocks join at the tail, so the list runs from oldest to newest. The
 * block and byte totals are shared state that must change together with the list. Nothing here
 * locks, so callers must not overlap.
 */
#include "runtime/memory/heap.h"

#include <cstdint>
#include <cstdlib>

#include "runtime/memory/fatal.h"

namespace zel::heap {
namespace {

constexpr std::uint64_t live_magic = 0x5A454C4845415031ull;  // marks a block we handed out

struct alignas(16) Block {
    Block* prev;
    Block* next;
    std::size_t size;
    std::uint64_t magic;
};
static_assert(sizeof(Block) == 32);

Block* first = nullptr;
Block* last = nullptr;
std::size_t count = 0;
std::size_t bytes = 0;

Block* header_of(void* p) { return reinterpret_cast<Block*>(static_cast<char*>(p) - sizeof(Block)); }

void link_tail(Block* b) {
    b->prev = last;
    b->next = nullptr;
    if (last) last->next = b; else first = b;
    last = b;
}

void unlink(Block* b) {
    if (b->prev) b->prev->next = b->next; else first = b->next;
    if (b->next) b->next->prev = b->prev; else last = b->prev;
}

// Only blocks in our list are ours, so a stray address is never freed. The walk starts at
// the newest block: scratch buffers are freed soon after they are taken.
bool owned(void* p) {
    // Data addresses are multiples of 16, so others are refused without a walk. The walk compares
    // addresses only, so p itself is never read unless it matches.
    if (!p || reinterpret_cast<std::uintptr_t>(p) % 16 != 0) return false;
    for (Block* b = last; b; b = b->prev)
        if (b + 1 == p) return b->magic == live_magic;
    return false;
}

}  // namespace

void* alloc(std::size_t n) {
    void* b = try_resize(nullptr, n);
    if (!b) fatal::exit_with_error(fatal::out_of_memory);
    return b;
}

void free(void* p) {
    if (!owned(p)) return;
    Block* b = header_of(p);
    unlink(b);
    --count;
    bytes -= b->size;
    b->magic = 0;
    std::free(b);
}

void* try_resize(void* p, std::size_t n) {
    if (!p) {
        // With n 0 this still takes the 32-byte header, so the result is non-null and counts as a
        // block.
        auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + n));
        if (!b) return nullptr;
        b->size = n;
        b->magic = live_magic;
        link_tail(b);
        ++count;
        bytes += n;
        return b + 1;
    }
    if (n == 0) {
        free(p);
        return nullptr;
    }
    if (!owned(p)) return nullptr;
    Block* old = header_of(p);
    std::size_t old_size = old->size;
    // The links are saved because old may not be read once realloc succeeds.
    Block* prev = old->prev;
    Block* next = old->next;
    auto* b = static_cast<Block*>(std::realloc(old, sizeof(Block) + n));
    if (!b) return nullptr;
    // realloc carried the block's own links along; only the neighbours, or the list ends, still
    // name the old address. The block keeps its place in the order.
    if (prev) prev->next = b; else first = b;
    if (next) next->prev = b; else last = b;
    b->size = n;
    // With 100 bytes in use, growing a block from 40 to 64 gives 100 - 40 + 64 = 124.
    bytes = bytes - old_size + n;
    return b + 1;
}

void* resize(void* p, std::size_t n) {
    void* b = try_resize(p, n);
    // A failed realloc leaves p listed, so owned tells a refusal by the system, which is fatal,
    // from a stray p, which gives null.
    if (!b && n != 0 && (!p || owned(p))) fatal::exit_with_error(fatal::out_of_memory);
    return b;
}

void free_all() {
    Block* b = first;
    while (b) {
        // Read before the free, which ends the header's life.
        Block* next = b->next;
        b->magic = 0;
        std::free(b);
        b = next;
    }
    first = last = nullptr;
    count = bytes = 0;
}

std::size_t block_count() { return count; }
std::size_t bytes_in_use() { return bytes; }

std::vector<std::size_t> block_sizes() {
    std::vector<std::size_t> sizes;
    for (Block* b = first; b; b = b->next) sizes.push_back(b->size);
    return sizes;
}

}  // namespace zel::heap
