/*
 * Sorts a range of a series as records. sort_plan checks the refinements and fixes the range,
 * record size and flags; SortScratch reserves room for it; sort_records orders record numbers with
 * the comparator, and reorder_records then moves the bytes. The series is measured again at the
 * later steps, because code run in between may have changed its length.
 */
#include "runtime/datatypes/series-sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/memory/node.h"
#include "runtime/names/runtime-words.h"

namespace zel::series {
namespace {

// The error names the refinement by its plain word, as a part argument's error does.
[[noreturn]] void bad_refine(const Cell& refinement, const Cell& arg) {
    Cell word = refinement;
    raise(ErrorId::script_invalid_refine_arg, cell::set_type(&word, Type::word), &arg);
}

}  // namespace

SortPlan sort_plan(Cell* series, const SortRefinements& r) {
    SortPlan plan;
    const u32 length = buffer_length(*series);
    series->w1 = std::min(series->w1, length);
    i64 start = series->w1;
    i64 count = length - series->w1;
    if (r.part) {
        const i64 n = part_count(*series, *r.part);
        // A negative part reaches back from the index, which moves along: index 5 with -3 gives
        // start 2, count 3; index 2 with -3 stops at start 0, count 2.
        if (n < 0) {
            start = std::max<i64>(0, start + n);
            count = series->w1 - start;
            series->w1 = static_cast<u32>(start);
        } else {
            count = std::min(count, n);
        }
    }
    plan.start = static_cast<u32>(start);
    // An empty range returns before the checks below, so no /skip or /compare is refused for it.
    if (count == 0) return plan;
    if (r.skip) {
        if (!r.skip->is(Type::integer)) bad_refine(*refinements::skip, *r.skip);
        const i64 n = integer::get(*r.skip);
        // The range must split into whole records: 6 elements allow a skip of 2, but not 4.
        if (n < 1 || n > count || count % n != 0) bad_refine(*refinements::skip, *r.skip);
        plan.record = static_cast<u32>(n);
    }
    if (r.all && !r.skip) raise(ErrorId::script_bad_refines);
    plan.flags = (r.reverse ? sortflag::reverse : 0) | (r.all ? sortflag::whole | (plan.record << sortflag::shift) : 0);
    if (r.compare) {
        if (r.compare->is(Type::function)) {
            plan.function = r.compare;
        } else if (r.compare->is(Type::integer)) {
            // The bits above the shift hold the record size under /all and the zero-based field
            // here, so the two cannot be combined. A /compare of 2 stores 1.
            if (!r.skip || r.all) raise(ErrorId::script_bad_refines);
            const i64 field = integer::get(*r.compare);
            if (field < 1 || field > plan.record) raise(ErrorId::script_out_of_range, r.compare);
            plan.flags |= static_cast<u32>(field - 1) << sortflag::shift;
        } else {
            bad_refine(*refinements::compare, *r.compare);
        }
    }
    plan.count = static_cast<u32>(count);
    return plan;
}

// A record cut short at the tail is left out: with start 0, 6 planned elements, records of 2 and 5
// elements left, 5 / 2 gives 2.
u32 records_present(const Cell& series, const SortPlan& plan) {
    const i64 present = std::max<i64>(static_cast<i64>(buffer_length(series)) - plan.start, 0);
    return static_cast<u32>(std::min<i64>(plan.count, present) / plan.record);
}

SortScratch::SortScratch(const Cell& series, const SortPlan& plan) {
    // An owner's hook may change the series before the sort reads it, but the records
    // sorted are never more than the plan's.
    order.reserve(plan.count / plan.record);
    records.reserve(u64{plan.count} << node::buffer(series.w2)->shift());
}

void sort_records(const Cell& series, const SortPlan& plan, const sort::Comparator& compare, bool stable,
                  SortScratch& scratch) {
    const u32 records = records_present(series, plan);
    std::vector<u32>& order = scratch.order;
    order.resize(records);
    // The comparator receives pointers to these record numbers, not to elements, and has to find
    // the records itself.
    for (u32 i = 0; i < records; ++i) order[i] = i;
    if (stable) {
        sort::stable_sort(order.data(), records, sizeof(u32), compare);
    } else {
        sort::quick_sort(order.data(), records, sizeof(u32), compare);
    }
    reorder_records(series, plan, scratch);
}

void reorder_records(const Cell& series, const SortPlan& plan, SortScratch& scratch) {
    // A comparison function may have shortened the series: only a range still whole is
    // reordered. What it may have lengthened is not sorted, so the records fit the room.
    const std::vector<u32>& order = scratch.order;
    const u64 records = order.size();
    Buffer* b = node::buffer(series.w2);
    const u64 record_bytes = u64{plan.record} << b->shift();
    const u64 from = u64{plan.start} << b->shift();
    if (records < 2 || from + records * record_bytes > b->used()) return;
    u8* first = b->head_ptr() + from;
    std::vector<u8>& before = scratch.records;
    before.assign(first, first + records * record_bytes);
    // order[i] is the old place of the record that goes to place i, so [2, 0, 1] turns A B C into
    // C A B; the copy is read because earlier places are already overwritten.
    for (u64 i = 0; i < records; ++i) std::memcpy(first + i * record_bytes, before.data() + order[i] * record_bytes, record_bytes);
}

}  // namespace zel::series
