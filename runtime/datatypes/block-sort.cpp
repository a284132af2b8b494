// Sorting blocks: how two records of cells compare, by their cells' own comparison or by a
// comparison function. Every comparison reads its records through the block's node, as
// the sort of record numbers (series-sort.h) requires.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series-sort.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/sort.h"
#include "runtime/datatypes/string-compare.h"
#include "runtime/datatypes/string-storage.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/runtime-words.h"
#include "runtime/text/case-mapping.h"

namespace zel::block {
namespace {

namespace sortflag = series::sortflag;

u32 cells_in(const Cell& b) { return node::buffer(b.w2)->cell_count(); }

struct SortState {
    Cell block;
    u32 start;
    u32 record;
    const Cell* function;  // a function! comparison, or null
};

// The first cell of record `n`, or null when the block no longer holds it.
const Cell* record_at(const SortState& s, u32 n) {
    const u64 at = s.start + static_cast<u64>(n) * s.record;
    return at + s.record <= cells_in(s.block) ? cell_at(s.block, static_cast<u32>(at)) : nullptr;
}

i32 compare_pair(const Cell& a, const Cell& b, i32 code) {
    const i32 r = compare_result(a, b, code);
    return r == not_comparable ? static_cast<i32>(a.type()) - static_cast<i32>(b.type()) : r;
}

// The numbers of the two records a comparison is handed, in the order they compare (the
// second first under /reverse).
std::pair<u32, u32> compared_records(const void* x, const void* y, u32 flags) {
    u32 rx, ry;
    std::memcpy(&rx, x, sizeof rx);
    std::memcpy(&ry, y, sizeof ry);
    if (flags & sortflag::reverse) std::swap(rx, ry);
    return {rx, ry};
}

i32 compare_records(const void* x, const void* y, i32 code, u32 flags, void* context) {
    const auto& s = *static_cast<const SortState*>(context);
    const auto [rx, ry] = compared_records(x, y, flags);
    const bool whole = (flags & sortflag::whole) != 0;
    const u32 from = whole ? 0 : flags >> sortflag::shift;
    const u32 to = whole ? flags >> sortflag::shift : from + 1;
    for (u32 k = from; k < to; ++k) {
        const Cell* a = record_at(s, rx);
        const Cell* b = record_at(s, ry);
        if (!a || !b) return 0;
        const Cell first = a[k];
        const Cell second = b[k];
        const i32 r = compare_pair(first, second, code);
        if (r != 0) return r;
    }
    return 0;
}

// The record order of a sort without a function whose compared cells (one per record) are
// all integer! or all string!, read where they stand: ordering them allocates nothing, runs
// nothing and raises nothing, so nothing moves meanwhile. Two records order as
// compare_records orders their cells (integer!'s compare, string!'s under the sort's
// code), and records that compare equal keep their order: what /stable asks, and one of
// the orders a sort without it may give. False, the order left empty, for any other sort.
bool quick_order(const Cell& b, const series::SortPlan& plan, i32 code, std::vector<u32>& order) {
    if (plan.function || (plan.flags & sortflag::whole)) return false;
    const u32 records = series::records_present(b, plan);
    if (records < 2) return false;
    const Cell* const cells = cell_at(b, plan.start) + (plan.flags >> sortflag::shift);
    const auto key_cell = [&](u32 r) -> const Cell& { return cells[u64{r} * plan.record]; };
    const Type type = cells->type();
    if (type != Type::integer && type != Type::string) return false;
    for (u32 r = 0; r < records; ++r)
        if (!key_cell(r).is(type)) return false;
    const bool reverse = (plan.flags & sortflag::reverse) != 0;
    order.resize(records);
    if (type == Type::integer) {
        // The value, its sign bit flipped so that unsigned order is signed order (inverted
        // under /reverse), above the record number.
        std::vector<u64> keyed(records);
        for (u32 r = 0; r < records; ++r) {
            u32 v = static_cast<u32>(integer::get(key_cell(r))) ^ 0x80000000u;
            if (reverse) v = ~v;
            keyed[r] = (u64{v} << 32) | r;
        }
        std::sort(keyed.begin(), keyed.end());
        for (u32 r = 0; r < records; ++r) order[r] = static_cast<u32>(keyed[r]);
        return true;
    }
    // Texts: each one's first eight units, as string!'s comparison sees them (letter case
    // folded unless /case), packed in order into a number that is zero past its end; the
    // first units that differ order two texts as the whole comparison does, so only texts
    // whose eight first units agree are compared whole. Wider texts all take the whole
    // comparison.
    std::vector<unicode::Units> texts(records);
    std::vector<u64> prefixes(records, 0);
    const bool fold = code != compare_code::case_sort;
    bool narrow = true;
    for (u32 r = 0; r < records; ++r) {
        texts[r] = string::units_from_position(key_cell(r));
        narrow = narrow && texts[r].unit == 1;
    }
    if (narrow) {
        for (u32 r = 0; r < records; ++r) {
            u64 prefix = 0;
            const u32 n = std::min<u32>(texts[r].count, 8);
            for (u32 i = 0; i < 8; ++i) {
                const u8 unit = i < n ? texts[r].start[i] : 0;
                prefix = (prefix << 8) | (fold ? unicode::latin1_upper[unit] : unit);
            }
            prefixes[r] = prefix;
        }
    }
    for (u32 r = 0; r < records; ++r) order[r] = r;
    std::sort(order.begin(), order.end(), [&](u32 x, u32 y) {
        if (prefixes[x] != prefixes[y]) return (prefixes[x] < prefixes[y]) != reverse;
        const i32 c = string::compare_units(texts[x], texts[y], code, false);
        if (c != 0) return (c < 0) != reverse;
        return x < y;
    });
    return true;
}

Cell record_value(const SortState& s, u32 n, bool whole) {
    const Cell* first = record_at(s, n);
    if (!first) return none_cell;
    if (!whole) return *first;
    const u32 at = static_cast<u32>(first - cell_at(s.block, 0));
    return Cell{header_of(Type::block), 0, series_buffer::copy_slice(s.block.w2, at, s.record), 0};
}

i32 compare_by_function(const void* x, const void* y, i32, u32 flags, void* context) {
    const auto& s = *static_cast<const SortState*>(context);
    u32 rx, ry;
    std::memcpy(&rx, x, sizeof rx);
    std::memcpy(&ry, y, sizeof ry);
    if (!record_at(s, rx) || !record_at(s, ry)) return 0;
    const bool whole = (flags & sortflag::whole) != 0;
    Cell a = record_value(s, rx, whole);
    Cell b = record_value(s, ry, whole);
    if (!(flags & sortflag::reverse)) std::swap(a, b);
    const Cell args[2] = {a, b};
    return function_ordering(hooks::call(*words::tag_compare_callback, *s.function, args, 2, hooks::trace_class::sort));
}

}  // namespace

i32 function_ordering(const Cell& answer) {
    switch (answer.type()) {
    case Type::logic: return answer.w1 ? 1 : -1;
    case Type::integer: {
        const i32 v = static_cast<i32>(answer.w2);
        return v > 0 ? -1 : v < 0 ? 1 : 0;
    }
    case Type::float_: {
        double d;
        std::memcpy(&d, reinterpret_cast<const char*>(&answer) + 8, sizeof d);
        return d > 0.0 ? -1 : d < 0.0 ? 1 : 0;
    }
    case Type::none: return -1;
    default: return 1;
    }
}

Cell* sort(Cell* series, const SortRefinements& r) {
    const series::SortPlan plan = series::sort_plan(series, r);
    if (plan.count == 0) return series;
    const Cell b = *series;
    const Cell function_value = plan.function ? *plan.function : none_cell;
    series::SortScratch scratch(b, plan);
    series::notify(b, words::sort, static_cast<i32>(plan.start), static_cast<i32>(plan.count));
    SortState state{b, plan.start, plan.record, plan.function ? &function_value : nullptr};
    const i32 code = r.case_ ? compare_code::case_sort : compare_code::sort;
    // Read after the owner was told, whose hook may have changed the block.
    if (quick_order(b, plan, code, scratch.order)) {
        series::reorder_records(b, plan, scratch);
    } else {
        const sort::Comparator comparator{plan.function ? compare_by_function : compare_records, code, plan.flags,
                                          &state};
        series::sort_records(b, plan, comparator, r.stable, scratch);
    }
    series::notify(b, words::sorted, static_cast<i32>(plan.start), static_cast<i32>(plan.count));
    return series;
}

}  // namespace zel::block
